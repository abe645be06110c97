/*
 * Runs the interactor's event loop, which handles one queued X event or sleeps in poll, then fires
 * due timers; the timer overrides keep the count that decides how long that sleep may last.
 */
#include "app/vtkViewerInteractor.h"

#include "vtkObjectFactory.h"

#include <poll.h>

vtkStandardNewMacro(vtkViewerInteractor);

namespace
{
// The interval at which waiting timers are looked at: the joystick styles ask
// for 10 ms.
constexpr int TimerPollMilliseconds = 10;
}

void vtkViewerInteractor::StartEventLoop()
{
  this->Done = false;
  this->WindowLost = false;
  const int connection = ConnectionNumber(this->DisplayId);
  while (!this->Done)
  {
    // Asked before poll, because events Xlib has already read into its queue no longer make the
    // socket readable.
    if (XPending(this->DisplayId) > 0)
    {
      XEvent event;
      XNextEvent(this->DisplayId, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == this->WindowId)
      {
        this->WindowLost = true;
        this->Done = true;
        break;
      }
      this->DispatchEvent(&event);
    }
    else
    {
      pollfd readable = { connection, POLLIN, 0 };
      // Without timers only the connection can wake the loop, so it waits with no limit (-1).
      poll(&readable, 1, this->ActiveTimers > 0 ? TimerPollMilliseconds : -1);
    }
    this->FireTimers();
  }
}

int vtkViewerInteractor::InternalCreateTimer(int timerId, int timerType, unsigned long duration)
{
  ++this->ActiveTimers;
  return this->Superclass::InternalCreateTimer(timerId, timerType, duration);
}

int vtkViewerInteractor::InternalDestroyTimer(int platformTimerId)
{
  if (this->ActiveTimers > 0)
  {
    --this->ActiveTimers;
  }
  return this->Superclass::InternalDestroyTimer(platformTimerId);
}
