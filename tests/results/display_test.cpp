#include "app/display.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(DisplayAvailable, NoneWithoutDisplayVariable)
{
  for (const char* value : { static_cast<const char*>(nullptr), "" })
  {
    DisplayVariable display(value);
    std::string reason;
    EXPECT_FALSE(DisplayAvailable(reason));
    EXPECT_EQ(reason, "DISPLAY is not set");
  }
}

TEST(DisplayAvailable, NoneWhenTheServerIsNotThere)
{
  DisplayVariable display(":65000");
  std::string reason;
  EXPECT_FALSE(DisplayAvailable(reason));
  EXPECT_EQ(reason, "cannot open display \":65000\"");
}

TEST(DisplayAvailable, FoundOnARunningServer)
{
  XvfbServer server;
  DisplayVariable display(server.Display().c_str());
  std::string reason = "stale";
  EXPECT_TRUE(DisplayAvailable(reason));
  EXPECT_TRUE(reason.empty());
}
