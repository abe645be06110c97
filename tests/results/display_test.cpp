#include "app/display.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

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
  EXPECT_EQ(reason, "display \"" + server.Display() + "\" offers no OpenGL: it lacks the GLX extension");
}

// A stopped server takes the connection and never answers.
TEST(OpenViewerDisplay, GivesUpOnAServerThatDoesNotAnswer)
{
  XvfbServer server;
  server.Signal(SIGSTOP);
  DisplayVariable display(server.Display().c_str());
  std::string reason;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(OpenViewerDisplay(reason, 1.0), nullptr);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(reason, "display \"" + server.Display() + "\" does not answer within 1 s");
  EXPECT_GE(waited, 1.0);
  EXPECT_LT(waited, 3.0);
}
