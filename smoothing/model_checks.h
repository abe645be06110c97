// Refusal of models and parameters the smoothing passes cannot run on, made
// after the model is read and before anything is sized for it.
#ifndef VELMORA_MODEL_CHECKS_H
#define VELMORA_MODEL_CHECKS_H

#include <string>

class vtkPolyDataReader;

// Checks that the reader produced a usable polygonal model (points, all finite;
// polygons; every cell naming points of the model) and that n and iterations
// can be run on it (0 <= n, n + 1 <= points, iterations >= 1).
// \throw RunError with one line naming the file and what is wrong
void CheckSmoothingInput(const std::string& fileName, vtkPolyDataReader* reader, int n,
  int iterations);

#endif
