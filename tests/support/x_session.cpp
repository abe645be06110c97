#include "support/x_session.h"

#include "support/run_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

bool StartsWithName(const std::string& entry, const std::string& name)
{
  return entry.compare(0, name.size() + 1, name + "=") == 0;
}

void Pause(int milliseconds)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
}

std::vector<std::string> EnvironmentWith(
  const std::vector<std::pair<std::string, std::string>>& set,
  const std::vector<std::string>& removed)
{
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable)
  {
    const std::string entry(*variable);
    bool drop = false;
    for (const auto& setting : set)
    {
      drop = drop || StartsWithName(entry, setting.first);
    }
    for (const auto& name : removed)
    {
      drop = drop || StartsWithName(entry, name);
    }
    if (!drop)
    {
      environment.push_back(entry);
    }
  }
  for (const auto& setting : set)
  {
    environment.push_back(setting.first + "=" + setting.second);
  }
  return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
  const std::vector<std::string>& environment, const std::string& workingDirectory,
  const std::string& outFile, const std::string& errFile)
{
  std::vector<std::string> arguments = argv;
  std::vector<std::string> variables = environment;
  const std::vector<char*> argumentPointers = CStringPointers(arguments);
  const std::vector<char*> variablePointers = CStringPointers(variables);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(
    &actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(
    &actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!workingDirectory.empty())
  {
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  }
  const int error = posix_spawnp(&this->Pid, arguments[0].c_str(), &actions, nullptr,
    argumentPointers.data(), variablePointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
  {
    this->Pid = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess()
{
  this->Kill();
}

bool ChildProcess::Wait(double seconds)
{
  if (this->Pid < 0)
  {
    return true;
  }
  const auto deadline = Clock::now() +
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;)
  {
    int status = 0;
    const pid_t done = waitpid(this->Pid, &status, WNOHANG);
    if (done == this->Pid)
    {
      this->Pid = -1;
      this->ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      this->Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return true;
    }
    if (Clock::now() >= deadline)
    {
      return false;
    }
    Pause(20);
  }
}

bool ChildProcess::Running()
{
  return !this->Wait(0);
}

void ChildProcess::SendSignal(int signalNumber)
{
  if (this->Pid > 0)
  {
    kill(this->Pid, signalNumber);
  }
}

bool ChildProcess::HoldsSocket() const
{
  std::error_code error;
  const std::string folder = "/proc/" + std::to_string(this->Pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
  {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored).string().rfind("socket:", 0) == 0)
    {
      return true;
    }
  }
  return false;
}

void ChildProcess::Kill()
{
  if (this->Pid > 0)
  {
    kill(this->Pid, SIGKILL);
    this->Wait(10);
  }
}

XvfbServer::XvfbServer(const XvfbOptions& options)
{
  // Xvfb picks a free display itself and writes its number to this pipe.
  int ends[2];
  if (pipe(ends) != 0)
  {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);

  std::vector<std::string> arguments = { "Xvfb", "-displayfd", std::to_string(ends[1]), "-screen",
    "0", "1280x800x24", "-nolisten", "tcp", options.Glx ? "+extension" : "-extension", "GLX" };
  if (!options.ResetWhenIdle)
  {
    arguments.push_back("-noreset");
  }
  if (options.DisplayNumber >= 0)
  {
    arguments.insert(arguments.begin() + 1, ":" + std::to_string(options.DisplayNumber));
  }
  std::vector<std::string> variables = EnvironmentWith({});
  const std::vector<char*> argumentPointers = CStringPointers(arguments);
  const std::vector<char*> variablePointers = CStringPointers(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawnp(
    &this->Pid, "Xvfb", &actions, nullptr, argumentPointers.data(), variablePointers.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (error != 0)
  {
    close(ends[0]);
    this->Pid = -1;
    throw std::runtime_error(std::string("cannot start Xvfb: ") + std::strerror(error));
  }

  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (number.find('\n') == std::string::npos && Clock::now() < deadline)
  {
    pollfd fd = { ends[0], POLLIN, 0 };
    if (poll(&fd, 1, 200) > 0)
    {
      char buffer[32];
      const ssize_t got = read(ends[0], buffer, sizeof buffer);
      if (got <= 0)
      {
        break;
      }
      number.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(ends[0]);
  if (number.find('\n') == std::string::npos)
  {
    kill(this->Pid, SIGKILL);
    waitpid(this->Pid, nullptr, 0);
    this->Pid = -1;
    throw std::runtime_error("Xvfb did not report its display");
  }
  this->DisplayName = ":" + number.substr(0, number.find('\n'));
}

void XvfbServer::Signal(int signalNumber)
{
  if (this->Pid > 0)
  {
    kill(this->Pid, signalNumber);
  }
}

XvfbServer::~XvfbServer()
{
  if (this->Pid <= 0)
  {
    return;
  }
  kill(this->Pid, SIGCONT);
  kill(this->Pid, SIGTERM);
  for (int i = 0; i < 250; ++i)
  {
    if (waitpid(this->Pid, nullptr, WNOHANG) == this->Pid)
    {
      return;
    }
    Pause(20);
  }
  kill(this->Pid, SIGKILL);
  waitpid(this->Pid, nullptr, 0);
}

std::vector<std::string> XvfbServer::ClientEnvironment() const
{
  return EnvironmentWith(
    { { "DISPLAY", this->DisplayName }, { "LIBGL_ALWAYS_SOFTWARE", "1" } }, { "XAUTHORITY" });
}

ToolResult RunTool(
  const std::vector<std::string>& argv, const std::vector<std::string>& environment, double seconds)
{
  TempDir scratch;
  ChildProcess tool(argv, environment, "", scratch.File("out"), scratch.File("err"));
  ToolResult result;
  if (tool.Wait(seconds))
  {
    result.ExitCode = tool.ExitCode;
  }
  else
  {
    tool.Kill();
  }
  result.Out = ReadFile(scratch.File("out"));
  return result;
}

long Screenshot::CountNonWhite(int x, int y, int width, int height) const
{
  long count = 0;
  for (int row = std::max(y, 0); row < std::min(y + height, this->Height); ++row)
  {
    for (int column = std::max(x, 0); column < std::min(x + width, this->Width); ++column)
    {
      const unsigned char* pixel =
        &this->Rgb[3 * (static_cast<std::size_t>(row) * this->Width + column)];
      if (pixel[0] != 255 || pixel[1] != 255 || pixel[2] != 255)
      {
        ++count;
      }
    }
  }
  return count;
}

Screenshot TakeScreenshot(const XvfbServer& server, const std::string& scratchFile)
{
  const ToolResult taken = RunTool({ "import", "-display", server.Display(), "-window", "root",
                                     "-depth", "8", "ppm:" + scratchFile },
    EnvironmentWith({ { "DISPLAY", server.Display() } }));
  if (taken.ExitCode != 0)
  {
    throw std::runtime_error("import could not take a screenshot of " + server.Display());
  }

  // Binary PPM: "P6", width, height, maximum value, one white space, the pixels.
  std::ifstream in(scratchFile, std::ios::binary);
  std::string magic;
  Screenshot shot;
  int maximum = 0;
  in >> magic >> shot.Width >> shot.Height >> maximum;
  in.get();
  if (!in || magic != "P6" || maximum != 255 || shot.Width <= 0 || shot.Height <= 0)
  {
    throw std::runtime_error("the screenshot " + scratchFile + " is no 8-bit binary PPM");
  }
  shot.Rgb.resize(3 * static_cast<std::size_t>(shot.Width) * shot.Height);
  in.read(reinterpret_cast<char*>(shot.Rgb.data()), static_cast<std::streamsize>(shot.Rgb.size()));
  if (!in)
  {
    throw std::runtime_error("the screenshot " + scratchFile + " is cut short");
  }
  return shot;
}

std::string WaitForWindow(const XvfbServer& server, const std::string& pattern, double seconds)
{
  const auto environment = EnvironmentWith({ { "DISPLAY", server.Display() } });
  const auto deadline = Clock::now() +
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < deadline)
  {
    const ToolResult found =
      RunTool({ "xdotool", "search", "--onlyvisible", "--name", pattern }, environment, 10);
    if (found.ExitCode == 0 && !found.Out.empty())
    {
      return found.Out.substr(0, found.Out.find('\n'));
    }
    Pause(100);
  }
  return std::string();
}

WindowGeometry GetWindowGeometry(const XvfbServer& server, const std::string& windowId)
{
  const ToolResult shell = RunTool({ "xdotool", "getwindowgeometry", "--shell", windowId },
    EnvironmentWith({ { "DISPLAY", server.Display() } }));
  WindowGeometry geometry;
  std::istringstream lines(shell.Out);
  std::string line;
  while (std::getline(lines, line))
  {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
    {
      continue;
    }
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X")
    {
      geometry.X = value;
    }
    else if (key == "Y")
    {
      geometry.Y = value;
    }
    else if (key == "WIDTH")
    {
      geometry.Width = value;
    }
    else if (key == "HEIGHT")
    {
      geometry.Height = value;
    }
  }
  return geometry;
}

bool CloseWindow(const XvfbServer& server, const std::string& windowId)
{
  Display* display = XOpenDisplay(server.Display().c_str());
  if (display == nullptr)
  {
    return false;
  }
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(windowId);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return true;
}

HalvesShown WaitForBothHalves(
  const XvfbServer& server, const WindowGeometry& geometry, const std::string& scratchFile)
{
  HalvesShown shown;
  for (int attempt = 0; attempt < 100 && (shown.Left == 0 || shown.Right == 0); ++attempt)
  {
    shown.Shot = TakeScreenshot(server, scratchFile);
    shown.Left = shown.Shot.CountNonWhite(geometry.X, geometry.Y, 510, 510);
    shown.Right = shown.Shot.CountNonWhite(geometry.X + 510, geometry.Y, 510, 510);
  }
  return shown;
}
