// The console's account of the smoothing passes: "Starting calculations..."
// once the run is set up, then one line per pass with its time.
#ifndef VELMORA_PASS_REPORT_H
#define VELMORA_PASS_REPORT_H

#include "smoothing/passes.h"

#include <string>

// "Iteration number <pass> compleated in <seconds> sec."
std::string PassLine(int pass, float seconds);

class ConsolePassReport : public PassObserver
{
public:
  void CalculationsStarted() override;
  void PassFinished(int pass, float seconds) override;
};

#endif
