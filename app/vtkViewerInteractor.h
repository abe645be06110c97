// vtkViewerInteractor - an X interactor whose event loop also ends when its
// window is destroyed by another client
//
// VTK's X event loop passes over the window's DestroyNotify and goes on waiting
// for events of a window that is gone (a window killed by another program,
// "xdotool windowclose"). This loop is VTK's in every other respect: each event
// is dispatched as VTK does, and the interactor's timers (the joystick styles
// use them) fire while the loop waits.
#ifndef vtkViewerInteractor_h
#define vtkViewerInteractor_h

#include "vtkXRenderWindowInteractor.h"

class vtkViewerInteractor : public vtkXRenderWindowInteractor
{
public:
  static vtkViewerInteractor* New();
  vtkTypeMacro(vtkViewerInteractor, vtkXRenderWindowInteractor);

  // True when the loop ended because the window was destroyed.
  vtkGetMacro(WindowLost, bool);

protected:
  vtkViewerInteractor() = default;
  ~vtkViewerInteractor() override = default;

  void StartEventLoop() override;
  int InternalCreateTimer(int timerId, int timerType, unsigned long duration) override;
  int InternalDestroyTimer(int platformTimerId) override;

private:
  vtkViewerInteractor(const vtkViewerInteractor&) = delete;
  void operator=(const vtkViewerInteractor&) = delete;

  bool WindowLost = false;
  int ActiveTimers = 0;
};

#endif
