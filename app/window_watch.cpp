#include "app/window_watch.h"

#include "app/viewer_guard.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

namespace
{
// How long a destroyed window waits for the viewer's connection to show it
// was closed: a client killed by the server (xkill) loses its window and its
// connection together, and the connection is the cause.
constexpr int HangUpMilliseconds = 250;
}

WindowWatch::WindowWatch(Display* viewer, unsigned long window)
  : DisplayName(DisplayString(viewer))
  , ViewerSocket(ConnectionNumber(viewer))
{
  this->Connection = XOpenDisplay(this->DisplayName.c_str());
  if (this->Connection == nullptr || pipe(this->Wake) != 0)
  {
    EndRunForLostViewer("no second connection to display \"" + this->DisplayName +
      "\" could be had to watch the window");
  }
  this->Watcher = std::thread(&WindowWatch::Watch, this, window);
}

WindowWatch::~WindowWatch()
{
  this->Ending = true;
  // Closing the pipe's end wakes the watcher.
  close(this->Wake[1]);
  this->Watcher.join();
  close(this->Wake[0]);
  XCloseDisplay(this->Connection);
}

void WindowWatch::Watch(unsigned long window)
{
  XSelectInput(this->Connection, window, StructureNotifyMask);
  // A window destroyed before it was selected sends nothing more: the
  // question fails on it instead.
  XWindowAttributes attributes;
  if (XGetWindowAttributes(this->Connection, window, &attributes) == 0 && !this->Ending)
  {
    this->EndForDestroyedWindow();
  }
  for (;;)
  {
    while (XPending(this->Connection) > 0)
    {
      XEvent event;
      XNextEvent(this->Connection, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window)
      {
        if (!this->Ending)
        {
          this->EndForDestroyedWindow();
        }
        return;
      }
    }
    pollfd ready[2] = { { ConnectionNumber(this->Connection), POLLIN, 0 },
      { this->Wake[0], POLLIN, 0 } };
    poll(ready, 2, -1);
    if (ready[1].revents != 0)
    {
      return;
    }
  }
}

void WindowWatch::EndForDestroyedWindow()
{
  pollfd hangUp = { this->ViewerSocket, POLLRDHUP, 0 };
  if (poll(&hangUp, 1, HangUpMilliseconds) > 0 &&
    (hangUp.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
  {
    EndRunForLostViewer(BrokenConnectionCause(this->DisplayName));
  }
  EndRunForLostViewer("its window was destroyed by another program");
}
