// What the end-to-end tests need to drive a windowed run for real: an Xvfb
// server of their own, child processes that run while the test looks at the
// screen, screenshots read back as pixels, and xdotool to find the window and
// press its keys.
#ifndef VELMORA_X_SESSION_H
#define VELMORA_X_SESSION_H

#include "support/temp_dir.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Our environment with some variables set and some removed.
std::vector<std::string> EnvironmentWith(
  const std::vector<std::pair<std::string, std::string>>& set,
  const std::vector<std::string>& removed = {});

// A child process with standard input from /dev/null and standard output and
// error in files. Killed and reaped by the destructor if still running.
class ChildProcess
{
public:
  // \throw std::runtime_error when it cannot be started
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
    const std::string& workingDirectory, const std::string& outFile, const std::string& errFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to seconds for the child to end.
  // @return true when it ended; then ExitCode and Signal tell how
  bool Wait(double seconds);
  bool Running();
  void Kill();
  // Sends the child a signal while it runs.
  void SendSignal(int signalNumber);
  // Whether the child holds a socket open (its X connection, for one).
  bool HoldsSocket() const;

  int ExitCode = -1;
  int Signal = 0;

private:
  pid_t Pid = -1;
};

struct XvfbOptions
{
  bool Glx = true;            // false: the GLX extension is disabled, as over plain ssh -X
  bool ResetWhenIdle = false; // true: the server resets when its last client leaves, as
                              // Xvfb and Xorg do unless told -noreset
  int DisplayNumber = -1;     // -1: the first free one. Servers started and stopped by the
                              // hundred take numbers of their own: a server on its way out
                              // can still answer for the number a new one was given
};

// A private X server on a free display, stopped by its process id.
class XvfbServer
{
public:
  // \throw std::runtime_error when Xvfb does not come up
  explicit XvfbServer(const XvfbOptions& options = XvfbOptions());
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& Display() const { return this->DisplayName; }
  // The environment of a client of this server, with software OpenGL.
  std::vector<std::string> ClientEnvironment() const;

  // Sends the server a signal: SIGSTOP leaves a display that accepts
  // connections and never answers, SIGKILL one that is gone.
  void Signal(int signalNumber);

private:
  pid_t Pid = -1;
  std::string DisplayName;
};

struct ToolResult
{
  int ExitCode = -1;
  std::string Out;
};

// Runs a tool (xdotool, import...) on the given environment and waits for it.
ToolResult RunTool(const std::vector<std::string>& argv,
  const std::vector<std::string>& environment, double seconds = 30);

struct Screenshot
{
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Rgb;

  // Pixels in the rectangle whose colour is not pure white.
  long CountNonWhite(int x, int y, int width, int height) const;
};

// The whole screen of the server, through ImageMagick's import.
// \throw std::runtime_error when it cannot be taken
Screenshot TakeScreenshot(const XvfbServer& server, const std::string& scratchFile);

struct WindowGeometry
{
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
};

// The id of a visible window whose name matches pattern, waiting up to
// seconds for it to appear; empty when none did.
std::string WaitForWindow(const XvfbServer& server, const std::string& pattern, double seconds);

WindowGeometry GetWindowGeometry(const XvfbServer& server, const std::string& windowId);

// Non-white pixels in the left and the right half (510 x 510 each) of the
// comparison window at geometry, from screenshots taken until both halves
// show something (the first frame may follow the window's mapping by a
// moment) or 100 tries have passed.
struct HalvesShown
{
  long Left = 0;
  long Right = 0;
  Screenshot Shot; // the last screenshot taken
};
HalvesShown WaitForBothHalves(
  const XvfbServer& server, const WindowGeometry& geometry, const std::string& scratchFile);

// Asks the window to close, as a window manager's close button does
// (WM_DELETE_WINDOW through WM_PROTOCOLS).
// @return false when the display cannot be opened
bool CloseWindow(const XvfbServer& server, const std::string& windowId);

#endif
