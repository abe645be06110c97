#include "peer_methods.h"

#include "passes.h"

#include <chrono>
#include <iostream>
#include <numeric>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace
{
// Standard output goes to a buffer while it lives, so that the pass lines can
// be read back instead of mixing with the table.
class CapturedOutput
{
public:
  CapturedOutput()
    : Saved(std::cout.rdbuf(this->Buffer.rdbuf()))
  {
  }
  ~CapturedOutput() { std::cout.rdbuf(this->Saved); }
  std::string Text() const { return this->Buffer.str(); }

private:
  std::ostringstream Buffer;
  std::streambuf* Saved;
};

struct TimedRun
{
  double WallSeconds;
  std::vector<double> ReportedSeconds;
  PointList Points;
};

TimedRun TimeRun(const std::string& fileName, int n, int iterations)
{
  TimedRun timed;
  std::string printed;
  {
    CapturedOutput capture;
    const auto start = std::chrono::steady_clock::now();
    SmoothingRun run = RunSmoothingPasses(fileName, n, iterations);
    const auto stop = std::chrono::steady_clock::now();
    timed.WallSeconds = std::chrono::duration<double>(stop - start).count();
    timed.Points = PointsOf(run.ResultMesh);
    printed = capture.Text();
  }
  static const std::regex passLine("Iteration number [0-9]+ compleated in ([^ ]+) sec\\.");
  for (std::sregex_iterator it(printed.begin(), printed.end(), passLine), end; it != end; ++it)
  {
    timed.ReportedSeconds.push_back(std::stod((*it)[1].str()));
  }
  return timed;
}
}

VelmoraRun RunVelmora(const std::string& fileName, int n, int passes)
{
  TimedRun first = TimeRun(fileName, n, 1);
  TimedRun all = TimeRun(fileName, n, passes);
  if (first.ReportedSeconds.size() != 1 || all.ReportedSeconds.size() != static_cast<std::size_t>(passes))
  {
    throw std::runtime_error("the smoothing passes did not print one line per pass");
  }

  const auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
  VelmoraRun result;
  result.UntimedSecondsPerPass = ((all.WallSeconds - sum(all.ReportedSeconds)) -
                                   (first.WallSeconds - sum(first.ReportedSeconds))) / (passes - 1);
  result.ReportedSeconds = first.ReportedSeconds;
  result.ReportedSeconds.insert(
    result.ReportedSeconds.end(), all.ReportedSeconds.begin(), all.ReportedSeconds.end());
  for (double seconds : result.ReportedSeconds)
  {
    result.Run.PassSeconds.push_back(seconds + result.UntimedSecondsPerPass);
  }
  result.Run.AfterFirst = std::move(first.Points);
  result.Run.AfterLast = std::move(all.Points);
  return result;
}
