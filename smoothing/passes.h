// The smoothing passes: read a model, then move every vertex onto its local
// interpolant, pass after pass, each pass from the positions of the previous.
#ifndef VELMORA_PASSES_H
#define VELMORA_PASSES_H

#include "vtkPolyData.h"
#include "vtkPolyDataReader.h"
#include "vtkSmartPointer.h"

#include <string>

// What a run of passes yields: the model as read and the last pass's mesh.
struct SmoothingRun
{
  vtkSmartPointer<vtkPolyDataReader> Reader;
  vtkSmartPointer<vtkPolyData> InputMesh;  // the reader's output, never written
  vtkSmartPointer<vtkPolyData> ResultMesh; // smoothed points, the input's polygons
};

// Reads the model, checks it can be smoothed with n local points over the given
// number of passes, prints "Starting calculations..." and a line per pass.
// \throw RunError when the model or the parameters cannot be run on
// \throw const char* when the solver's storage cannot be had
SmoothingRun RunSmoothingPasses(const std::string& fileName, int n, int iterations);

#endif
