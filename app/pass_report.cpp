#include "app/pass_report.h"

#include "console/console.h"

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

void ConsolePassReport::ModelPlaced(const ModelPlacement& placement)
{
  WriteErrorLine(PlacementLine(placement));
}

void ConsolePassReport::CalculationsStarted()
{
  WriteLine("Starting calculations...");
}

void ConsolePassReport::PassFinished(int pass, float seconds)
{
  WriteLine(PassLine(pass, seconds));
}
