// What ends the comparison viewer other than the user, once the result is
// saved. VTK and Xlib end the process on their own when the X connection is
// lost (Xlib's exit(1) after several lines), on an X protocol error, or when
// no OpenGL context can be had (abort()); while a ViewerGuard is alive each of
// these becomes one line on standard error:
// - an X protocol error (a window destroyed under VTK's calls) is passed over;
// - a lost connection ends the process at once with ViewerLostExitCode, as
//   nothing more can be done on it;
// - an abort() by VTK ends it with ViewerLostExitCode and VTK's last error.
// VTK's own messages are kept off the console meanwhile.
#ifndef VELMORA_VIEWER_GUARD_H
#define VELMORA_VIEWER_GUARD_H

#include <string>

// The exit code of a run whose result was saved but whose viewer was lost.
constexpr int ViewerLostExitCode = 2;

// The one line for a viewer lost for the given cause.
std::string ViewerLostLine(const std::string& cause);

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
  int PreviousDisplayMode;
  unsigned long ErrorObserver;
};

#endif
