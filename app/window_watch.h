// Watching the comparison viewer's window from a connection of its own.
//
// A window destroyed by another program ("xdotool windowclose", a window
// manager's kill) leaves VTK waiting without end: its loop passes over the
// window's DestroyNotify, and a render can wait in XIfEvent for a
// ConfigureNotify of the window that will never come. The result is saved by
// then, so the watch ends the run at once with one line and
// ViewerLostExitCode, wherever VTK is.
#ifndef VELMORA_WINDOW_WATCH_H
#define VELMORA_WINDOW_WATCH_H

#include <atomic>
#include <string>
#include <thread>

typedef struct _XDisplay Display;

class WindowWatch
{
public:
  // Starts watching; a window that is gone already ends the run too.
  // @param[in] viewer  the viewer's connection, which has the window
  // @param[in] window  the X id of the window
  WindowWatch(Display* viewer, unsigned long window);
  // Stops watching.
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // The viewer is ending the window itself: from now on its destruction is
  // no loss.
  void ExpectEnd() { this->Ending = true; }

private:
  void Watch(unsigned long window);
  [[noreturn]] void EndForDestroyedWindow();

  std::atomic<bool> Ending{ false };
  std::string DisplayName;
  int ViewerSocket = -1;
  Display* Connection = nullptr;
  int Wake[2] = { -1, -1 };
  std::thread Watcher;
};

#endif
