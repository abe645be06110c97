// The child-process runner the program's own tests stand on.

#include "support/run_process.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(RunProcess, KeepsTheStreamsApartAndReportsTheExitCode)
{
  ProcessOptions options;
  options.Input = "typed\n";
  options.Environment = { { "VELMORA_RUNNER_CHECK", "set" } };
  options.WorkingDirectory = "/tmp";
  const ProcessResult result = RunProcess("/bin/sh",
    { "sh", "-c", "read x; echo \"$x $VELMORA_RUNNER_CHECK $(pwd)\"; echo oops >&2; exit 3" },
    options);
  EXPECT_EQ(result.Out, "typed set /tmp\n");
  EXPECT_EQ(result.Err, "oops\n");
  EXPECT_EQ(result.ExitCode, 3);
  EXPECT_FALSE(result.TimedOut);
}

TEST(RunProcess, PassesMoreThanAPipeHoldsBothWays)
{
  ProcessOptions options;
  options.Input = std::string(1 << 20, 'v');
  const ProcessResult result = RunProcess("/bin/cat", { "cat" }, options);
  EXPECT_EQ(result.Out, options.Input);
  EXPECT_EQ(result.ExitCode, 0);
}

TEST(RunProcess, SurvivesAChildThatReadsNothing)
{
  ProcessOptions options;
  options.Input = std::string(1 << 20, 'v');
  const ProcessResult result = RunProcess("/bin/true", { "true" }, options);
  EXPECT_EQ(result.ExitCode, 0);
}

TEST(RunProcess, EndsAChildThatWaitsPastTheLimit)
{
  ProcessOptions options;
  options.Input = "not the end\n";
  options.KeepInputOpen = true;
  options.TimeoutSeconds = 0.5;
  const ProcessResult result = RunProcess("/bin/cat", { "cat" }, options);
  EXPECT_TRUE(result.TimedOut);
  EXPECT_EQ(result.Out, "not the end\n");
  EXPECT_EQ(result.ExitCode, -1);
}

TEST(RunProcess, RefusesAProgramThatCannotStart)
{
  EXPECT_THROW(RunProcess("/nonexistent/velmora", { "velmora" }), std::runtime_error);
}
