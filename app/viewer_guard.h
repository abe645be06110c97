// What ends the comparison viewer other than the user, once the result is
// saved. VTK and Xlib end the process on their own when the X connection is
// lost (Xlib's exit(1) after several lines), on an X protocol error, or when
// no OpenGL context can be had (abort()); while a ViewerGuard is alive each of
// these becomes one line on standard error:
// - an X protocol error (a window destroyed under VTK's calls) is passed over;
// - a lost connection ends the process at once (EndRunForLostViewer), as
//   nothing more can be done on it;
// - an abort() by VTK ends it with ViewerLostExitCode and VTK's last error.
// VTK's own messages are kept off the console meanwhile.
//
// Xlib's handlers stay set when the guard ends: the viewer is the run's last
// use of X, and a check left waiting on a server that does not answer holds
// Xlib's global lock, which setting a handler takes.
#ifndef VELMORA_VIEWER_GUARD_H
#define VELMORA_VIEWER_GUARD_H

#include <string>

// The exit code of a run whose result was saved but whose viewer was lost.
constexpr int ViewerLostExitCode = 2;

// Ends the process for a viewer lost for the given cause: its one line on
// standard error, standard output flushed, exit code ViewerLostExitCode. Of
// threads that come here at once, one writes and the others wait for the end.
[[noreturn]] void EndRunForLostViewer(const std::string& cause);

// The cause given for a connection to the display that broke.
std::string BrokenConnectionCause(const std::string& displayName);

class ViewerGuard
{
public:
  // @param[in] displayName  named in the lines, as DISPLAY gives it
  explicit ViewerGuard(const std::string& displayName);
  ~ViewerGuard();
  ViewerGuard(const ViewerGuard&) = delete;
  ViewerGuard& operator=(const ViewerGuard&) = delete;

  // The text of the last error VTK reported while the guard was alive, or empty.
  static std::string LastVtkError();

private:
  int PreviousLogVerbosity;
  int PreviousDisplayMode;
  unsigned long ErrorObserver;
};

#endif
