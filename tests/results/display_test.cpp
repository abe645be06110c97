/*
 * Checks when the viewer gets an X connection and which reason is given when it does not: no
 * DISPLAY, no server, a server without GLX, or one that never answers. Each test points DISPLAY at
 * its case through a guard object, then calls OpenViewerDisplay. Where a server is needed it is
 * declared before the guard, so DISPLAY is restored before the server object is destroyed. The
 * last case forks and sends its answer back over a pipe.
 */
#include "app/display.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Last: its macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>

namespace
{
// Sets DISPLAY for one test and puts the old value back.
class DisplayVariable
{
public:
  explicit DisplayVariable(const char* value)
  {
    const char* old = std::getenv("DISPLAY");
    this->Had = old != nullptr;
    // The old value is copied because the pointer from getenv may no longer hold it after setenv.
    // Had keeps an unset variable apart from an empty one, so each is restored as it was.
    this->Old = old != nullptr ? old : "";
    if (value != nullptr)
    {
      setenv("DISPLAY", value, 1);
    }
    else
    {
      unsetenv("DISPLAY");
    }
  }
  ~DisplayVariable()
  {
    if (this->Had)
    {
      setenv("DISPLAY", this->Old.c_str(), 1);
    }
    else
    {
      unsetenv("DISPLAY");
    }
  }

private:
  bool Had;
  std::string Old;
};
}

TEST(OpenViewerDisplay, NoneWithoutDisplayVariable)
{
  for (const char* value : { static_cast<const char*>(nullptr), "" })
  {
    DisplayVariable display(value);
    std::string reason;
    EXPECT_EQ(OpenViewerDisplay(reason), nullptr);
    EXPECT_EQ(reason, "DISPLAY is not set");
  }
}

TEST(OpenViewerDisplay, NoneWhenTheServerIsNotThere)
{
  DisplayVariable display(":65000");
  std::string reason;
  EXPECT_EQ(OpenViewerDisplay(reason), nullptr);
  EXPECT_EQ(reason, "cannot open display \":65000\"");
}

TEST(OpenViewerDisplay, OpenOnARunningServer)
{
  XvfbServer server;
  DisplayVariable display(server.Display().c_str());
  // Starts with text so that the check below proves success clears it.
  std::string reason = "stale";
  Display* connection = OpenViewerDisplay(reason);
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(reason.empty());
  XCloseDisplay(connection);
}

TEST(OpenViewerDisplay, NoneOnAServerWithoutGlx)
{
  XvfbOptions options;
  options.Glx = false;
  XvfbServer server(options);
  DisplayVariable display(server.Display().c_str());
  std::string reason;
  EXPECT_EQ(OpenViewerDisplay(reason), nullptr);
  EXPECT_EQ(
    reason, "display \"" + server.Display() + "\" offers no OpenGL: it lacks the GLX extension");
}

// A stopped server takes the connection and never answers. The check runs in
// a child that ends as soon as it has answered: the connection it gave up on
// is still waiting inside Xlib, which ends its process when the server goes.
TEST(OpenViewerDisplay, GivesUpOnAServerThatDoesNotAnswer)
{
  XvfbServer server;
  server.Signal(SIGSTOP);
  DisplayVariable display(server.Display().c_str());
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    close(ends[0]);
    std::string reason;
    const auto start = std::chrono::steady_clock::now();
    const bool none = OpenViewerDisplay(reason, 1.0) == nullptr;
    const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string report = (none ? "none " : "open ") + std::to_string(waited) + " " + reason;
    const ssize_t written = write(ends[1], report.data(), report.size());
    // _exit skips the destructors of the copied server and DISPLAY objects, which belong to the
    // parent.
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  // The parent must drop its own writing end, or the read loop below would never see end of file.
  close(ends[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
  {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  std::istringstream fields(report);
  std::string outcome;
  double waited = 0.0;
  fields >> outcome >> waited;
  std::string reason;
  // The reason comes last in the report because it holds spaces: two fields are split off and the
  // rest of the line is taken whole.
  std::getline(fields >> std::ws, reason);
  EXPECT_EQ(outcome, "none");
  EXPECT_EQ(reason, "display \"" + server.Display() + "\" does not answer within 1 s");
  EXPECT_GE(waited, 1.0);
  EXPECT_LT(waited, 3.0);
}
