// The pass report as it is printed, with a clock the test turns: nothing but
// the usual lines when standard output is not a terminal; on a terminal, a
// progress line at most every tenth of a second, erased before the pass line.
#include "app/pass_report.h"
#include "support/captured_output.h"
#include "support/transcript.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const std::string Erase = "\r\033[K";

// One pass of 100 vertices, told at the given times, ended at the last.
std::string ReportOnePass(bool terminal, const std::vector<double>& times)
{
  double now = 10.0;
  const CapturedOutput console;
  {
    ConsolePassReport report(terminal, [&now] { return now; });
    report.CalculationsStarted();
    for (std::size_t i = 0; i < times.size(); ++i)
    {
      now = 10.0 + times[i];
      report.PassProgress(0, static_cast<vtkIdType>(10 * (i + 1)), 100);
    }
    report.PassFinished(0, 1.5f);
  }
  return console.Text();
}

const std::string UsualLines =
  "Starting calculations...\nIteration number 0 compleated in 1.5 sec.\n";
}

TEST(PassReport, OffATerminalPrintsOnlyTheUsualLines)
{
  EXPECT_EQ(ReportOnePass(false, { 0.05, 0.2, 0.4, 0.9 }), UsualLines);
}

TEST(PassReport, OnATerminalDrawsAtMostTenTimesASecondAndErasesBeforeThePassLine)
{
  // Told at 0.05 s (too soon), 0.16 s (drawn), 0.2 s (too soon after), 0.32 s (drawn).
  const std::string text = ReportOnePass(true, { 0.05, 0.16, 0.2, 0.32 });
  EXPECT_EQ(text,
    "Starting calculations...\n" + Erase +
      "Iteration number 0: 20% of the vertices, 0.2 s, about 0.6 s left" + Erase +
      "Iteration number 0: 40% of the vertices, 0.3 s, about 0.5 s left" + Erase +
      "Iteration number 0 compleated in 1.5 sec.\n");
  EXPECT_EQ(Screen(text), UsualLines);
}

TEST(PassReport, ALineLeftShowingIsErasedWhenTheReportEnds)
{
  double now = 0;
  const CapturedOutput console;
  {
    ConsolePassReport report(true, [&now] { return now; });
    report.CalculationsStarted();
    now = 1;
    report.PassProgress(0, 5, 10);
  }
  EXPECT_EQ(Screen(console.Text()), "Starting calculations...\n");
  EXPECT_EQ(console.Text().substr(console.Text().size() - Erase.size()), Erase);
}

TEST(PassReport, ProgressLineCountsPassesFromOne)
{
  EXPECT_EQ(
    ProgressLine(2, 1, 3, 4.0), "Iteration number 2: 33% of the vertices, 4.0 s, about 8.0 s left");
  EXPECT_EQ(ProgressLine(0, 0, 10, 0.25), "Iteration number 0: 0% of the vertices, 0.2 s");
  EXPECT_EQ(ProgressLine(0, 10, 10, 2.0),
    "Iteration number 0: 100% of the vertices, 2.0 s, about 0.0 s left");
}
