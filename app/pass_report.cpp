#include "app/pass_report.h"

#include "console/console.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace
{
// The shortest time between two drawings of the progress line.
constexpr double RedrawSeconds = 0.1;

// Carriage return, then erase to the end of the line.
const char* const EraseLine = "\r\033[K";

double SteadySeconds()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string OneDecimal(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}
}

std::string PassLine(int pass, float seconds)
{
  return "Iteration number " + FormatInt(pass) + " compleated in " + FormatFloat(seconds) + " sec.";
}

std::string PlacementLine(const ModelPlacement& placement)
{
  return "The model reaches " + FormatFloat(placement.Reach) +
    " from the origin, beyond the fit's range of " + FormatFloat(static_cast<float>(FitReach)) +
    ": it is smoothed in a copy with the middle of its bounding box, (" +
    FormatFloat(placement.Centre[0]) + ", " + FormatFloat(placement.Centre[1]) + ", " +
    FormatFloat(placement.Centre[2]) + "), moved to the origin and scaled by " +
    FormatFloat(placement.Factor) + ", and the result is moved back.";
}

std::string ProgressLine(int pass, vtkIdType done, vtkIdType total, double elapsedSeconds)
{
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
  // Numbered as the pass line that replaces it.
  std::string line = "Iteration number " + FormatInt(pass) + ": " +
    FormatInt(static_cast<long long>(std::floor(100 * fraction))) + "% of the vertices, " +
    OneDecimal(elapsedSeconds) + " s";
  if (done > 0)
  {
    line += ", about " +
      OneDecimal(elapsedSeconds * static_cast<double>(total - done) / static_cast<double>(done)) +
      " s left";
  }
  return line;
}

ConsolePassReport::ConsolePassReport()
  : ConsolePassReport(isatty(STDOUT_FILENO) == 1, SteadySeconds)
{
}

ConsolePassReport::ConsolePassReport(bool showProgress, std::function<double()> now)
  : ShowProgress(showProgress)
  , Now(std::move(now))
{
}

ConsolePassReport::~ConsolePassReport()
{
  this->EraseProgress();
}

void ConsolePassReport::ModelPlaced(const ModelPlacement& placement)
{
  WriteErrorLine(PlacementLine(placement));
}

void ConsolePassReport::CalculationsStarted()
{
  WriteLine("Starting calculations...");
  this->StartPass(0);
}

void ConsolePassReport::PassProgress(int pass, vtkIdType done, vtkIdType total)
{
  if (!this->ShowProgress)
  {
    return;
  }
  if (pass != this->Pass)
  {
    this->StartPass(pass);
  }
  const double now = this->Now();
  if (now - this->LastDrawn < RedrawSeconds)
  {
    return;
  }
  this->LastDrawn = now;
  std::cout << EraseLine << ProgressLine(pass, done, total, now - this->PassStart) << std::flush;
  this->ProgressShown = true;
}

void ConsolePassReport::PassFinished(int pass, float seconds)
{
  this->EraseProgress();
  WriteLine(PassLine(pass, seconds));
  this->StartPass(pass + 1);
}

void ConsolePassReport::StartPass(int pass)
{
  this->Pass = pass;
  if (this->ShowProgress)
  {
    this->PassStart = this->Now();
    this->LastDrawn = this->PassStart;
  }
}

void ConsolePassReport::EraseProgress()
{
  if (this->ProgressShown)
  {
    std::cout << EraseLine << std::flush;
    this->ProgressShown = false;
  }
}
