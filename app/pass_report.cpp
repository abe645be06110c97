#include "app/pass_report.h"

#include "console/console.h"

std::string PassLine(int pass, float seconds)
{
  return "Iteration number " + FormatInt(pass) + " compleated in " + FormatFloat(seconds) + " sec.";
}

void ConsolePassReport::CalculationsStarted()
{
  WriteLine("Starting calculations...");
}

void ConsolePassReport::PassFinished(int pass, float seconds)
{
  WriteLine(PassLine(pass, seconds));
}
