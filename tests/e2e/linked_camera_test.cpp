// The two halves of the viewer move together, on the real program under a
// private Xvfb server: a drag that turns the model in the left half turns the
// right one too, and the mouse wheel over the right half zooms the left one.
// The key r fits both models in their halves again, as VTK's key r does for one.
#include "support/temp_dir.h"
#include "support/x_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
const std::string Model = "bunny_res4_e005.vtk";
constexpr int Half = 510;

// Pixels of the half (0 left, 1 right) whose colour differs between the two
// pictures by more than a little.
long ChangedPixels(
  const Screenshot& before, const Screenshot& after, const WindowGeometry& window, int half)
{
  long changed = 0;
  for (int y = window.Y; y < window.Y + Half; ++y)
  {
    for (int x = window.X + half * Half; x < window.X + (half + 1) * Half; ++x)
    {
      const std::size_t at = 3 * (static_cast<std::size_t>(y) * before.Width + x);
      int difference = 0;
      for (int c = 0; c < 3; ++c)
      {
        difference += std::abs(before.Rgb[at + c] - after.Rgb[at + c]);
      }
      changed += difference > 24 ? 1 : 0;
    }
  }
  return changed;
}

// The screen once the program has drawn what the last action asked for: the
// first picture that stays the same twice in a row.
Screenshot SettledScreen(const XvfbServer& server, const std::string& file)
{
  Screenshot last = TakeScreenshot(server, file);
  for (int attempt = 0; attempt < 50; ++attempt)
  {
    Screenshot next = TakeScreenshot(server, file);
    if (next.Rgb == last.Rgb)
    {
      return next;
    }
    last = next;
  }
  return last;
}

// xdotool now and then fails to reach a busy server; it is tried again.
void RunXdotool(const XvfbServer& server, const std::vector<std::string>& arguments)
{
  std::vector<std::string> argv{ "xdotool" };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int exitCode = -1;
  for (int attempt = 0; attempt < 5 && exitCode != 0; ++attempt)
  {
    exitCode = RunTool(argv, server.ClientEnvironment()).ExitCode;
    if (exitCode != 0)
    {
      usleep(200000);
    }
  }
  ASSERT_EQ(exitCode, 0) << "xdotool " << arguments.front() << " " << arguments.back();
}
}

TEST(LinkedCamera, TurningOrZoomingOneHalfMovesBoth)
{
  XvfbServer server;
  TempDir dir;
  std::filesystem::copy_file(
    std::string(VELMORA_SOURCE_DIR) + "/tests/data/" + Model, dir.File(Model));
  TempDir scratch;
  ChildProcess velmora({ VELMORA_BINARY, Model, "10", "1" }, server.ClientEnvironment(), dir.Path(),
    scratch.File("out"), scratch.File("err"));

  const std::string window = WaitForWindow(server, "^Visualization Toolkit", 120);
  ASSERT_FALSE(window.empty()) << ReadFile(scratch.File("out")) << ReadFile(scratch.File("err"));
  const WindowGeometry geometry = GetWindowGeometry(server, window);
  const std::string shotFile = scratch.File("screen.ppm");
  Screenshot first = SettledScreen(server, shotFile);
  for (int attempt = 0;
       attempt < 100 && first.CountNonWhite(geometry.X + Half, geometry.Y, Half, Half) == 0;
       ++attempt)
  {
    first = SettledScreen(server, shotFile);
  }

  // A drag with the left button in the left half turns the camera.
  const std::string x = std::to_string(Half / 2);
  const std::string y = std::to_string(Half / 2);
  RunXdotool(server, { "mousemove", "--window", window, x, y, "mousedown", "1" });
  for (int step = 1; step <= 10; ++step)
  {
    RunXdotool(
      server, { "mousemove", "--window", window, std::to_string(Half / 2 + 12 * step), y });
  }
  RunXdotool(server, { "mouseup", "1" });
  const Screenshot turned = SettledScreen(server, shotFile);
  EXPECT_GT(ChangedPixels(first, turned, geometry, 0), 2000) << "the left half did not turn";
  EXPECT_GT(ChangedPixels(first, turned, geometry, 1), 2000)
    << "the right half did not turn with it";

  // The wheel over the right half zooms.
  RunXdotool(server, { "mousemove", "--window", window, std::to_string(Half + Half / 2), y });
  for (int step = 0; step < 5; ++step)
  {
    RunXdotool(server, { "click", "4" });
  }
  const Screenshot zoomed = SettledScreen(server, shotFile);
  EXPECT_GT(ChangedPixels(turned, zoomed, geometry, 1), 2000) << "the right half did not zoom";
  EXPECT_GT(ChangedPixels(turned, zoomed, geometry, 0), 2000)
    << "the left half did not zoom with it";

  // r fits both models in their halves again.
  ASSERT_TRUE(velmora.Running()) << ReadFile(scratch.File("err"));
  RunXdotool(server, { "key", "--window", window, "r" });
  const Screenshot reset = SettledScreen(server, shotFile);
  EXPECT_GT(ChangedPixels(zoomed, reset, geometry, 0), 2000) << "r did not reset the left half";
  EXPECT_GT(ChangedPixels(zoomed, reset, geometry, 1), 2000) << "r did not reset the right half";

  // The window may be gone before xdotool has finished with the key, which
  // it then reports as a failure: the end of the program is what counts.
  RunTool({ "xdotool", "key", "--window", window, "q" }, server.ClientEnvironment());
  ASSERT_TRUE(velmora.Wait(60)) << "the viewer did not end on the key q";
  EXPECT_EQ(velmora.ExitCode, 0);
}
