// The console's account of the smoothing passes: "Starting calculations..."
// once the run is set up, then one line per pass with its time; for a model
// beyond the fit's range, one line on standard error first saying where it
// is smoothed.
#ifndef VELMORA_PASS_REPORT_H
#define VELMORA_PASS_REPORT_H

#include "smoothing/passes.h"

#include <string>

// "Iteration number <pass> compleated in <seconds> sec."
std::string PassLine(int pass, float seconds);

// "The model reaches <reach> from the origin, beyond the fit's range of 1.1:
// it is smoothed in a copy with the middle of its bounding box, (<x>, <y>,
// <z>), moved to the origin and scaled by <factor>, and the result is moved
// back."
std::string PlacementLine(const ModelPlacement& placement);

class ConsolePassReport : public PassObserver
{
public:
  void ModelPlaced(const ModelPlacement& placement) override;
  void CalculationsStarted() override;
  void PassFinished(int pass, float seconds) override;
};

#endif
