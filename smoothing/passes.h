// Mesh smoothing, mesh in and mesh out: every vertex moved onto the local
// interpolant of its nearest points, pass after pass, each pass from the
// positions of the previous one. It prints nothing of its own; how far it has
// got is told to an observer (the solver's singular-matrix line aside).
#ifndef VELMORA_PASSES_H
#define VELMORA_PASSES_H

#include "smoothing/model_placement.h"

#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

// Told what a run of passes has done, in order. The defaults do nothing.
class PassObserver
{
public:
  virtual ~PassObserver() = default;
  // The model reaches beyond the fit's range: it is about to be smoothed in
  // a copy placed as placement says, and the result moved back.
  virtual void ModelPlaced(const ModelPlacement& placement) { (void)placement; }
  // The workspace is set up and the first pass is about to begin.
  virtual void CalculationsStarted() {}
  // Pass number pass has relocated done of its total vertices so far. Called
  // now and then during the vertex loop, always from the thread that called
  // RunSmoothingPasses, never two at once.
  virtual void PassProgress(int pass, vtkIdType done, vtkIdType total)
  {
    (void)pass;
    (void)done;
    (void)total;
  }
  // Pass number pass (from 0) ended; its vertex loop took seconds.
  virtual void PassFinished(int pass, float seconds)
  {
    (void)pass;
    (void)seconds;
  }
};

// Runs iterations passes with n local points over inputMesh.
// @param[in] inputMesh   float points and polygons, never written; at least
//                        n + 1 points (io/model_checks.h refuses the rest)
// @param[in] n           local points per vertex, at least 0
// @param[in] iterations  passes, at least 1
// @param[in] threads     threads for the vertex loop; 0 for every core the
//                        process may run on. The result is the same for any
// A model reaching beyond the fit's range is smoothed in a placed copy
// (smoothing/model_placement.h) and the result moved back.
// @return the last pass's mesh, in the input's coordinates: the smoothed
//         points, the input's polygons
// \throw const char* when the solver's storage cannot be had
vtkSmartPointer<vtkPolyData> RunSmoothingPasses(
  vtkPolyData* inputMesh, int n, int iterations, PassObserver& observer, int threads = 0);

#endif
