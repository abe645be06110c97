// The console's account of the smoothing passes: "Starting calculations..."
// once the run is set up, then one line per pass with its time; for a model
// beyond the fit's range, one line on standard error first saying where it
// is smoothed. On a terminal,
// a progress line shows during a pass (vertices done, time taken, time left),
// redrawn at most ten times a second and erased before the pass's line, so
// that the lines left on the screen are the same as on a pipe or in a file.
#ifndef VELMORA_PASS_REPORT_H
#define VELMORA_PASS_REPORT_H

#include "smoothing/passes.h"

#include <functional>
#include <string>

// "Iteration number <pass> compleated in <seconds> sec."
std::string PassLine(int pass, float seconds);

// "The model reaches <reach> from the origin, beyond the fit's range of 1.1:
// it is smoothed in a copy with the middle of its bounding box, (<x>, <y>,
// <z>), moved to the origin and scaled by <factor>, and the result is moved
// back."
std::string PlacementLine(const ModelPlacement& placement);

// "Pass <pass + 1>: <percent>% of the vertices, <elapsed> s, about <left> s left"
std::string ProgressLine(int pass, vtkIdType done, vtkIdType total, double elapsedSeconds);

class ConsolePassReport : public PassObserver
{
public:
  // Shows progress when standard output is a terminal.
  ConsolePassReport();
  // @param showProgress  whether to draw the progress line at all
  // @param now           seconds on a steady clock
  ConsolePassReport(bool showProgress, std::function<double()> now);
  ~ConsolePassReport() override;
  ConsolePassReport(const ConsolePassReport&) = delete;
  ConsolePassReport& operator=(const ConsolePassReport&) = delete;

  void ModelPlaced(const ModelPlacement& placement) override;
  void CalculationsStarted() override;
  void PassProgress(int pass, vtkIdType done, vtkIdType total) override;
  void PassFinished(int pass, float seconds) override;

private:
  void EraseProgress();
  void StartPass(int pass);

  bool ShowProgress;
  std::function<double()> Now;
  int Pass = -1; // the pass the times below belong to
  double PassStart = 0;
  double LastDrawn = 0;
  bool ProgressShown = false;
};

#endif
