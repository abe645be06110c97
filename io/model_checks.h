// Refusal of models, and of parameters, that the smoothing passes cannot run
// on, made after the model is read and before anything is sized for it.
#ifndef VELMORA_MODEL_CHECKS_H
#define VELMORA_MODEL_CHECKS_H

#include <string>

class vtkPolyData;
class vtkPolyDataReader;

// Refuses a model file that is a directory or cannot be opened for reading.
// \throw RunError with one line naming the file and what is wrong
void CheckModelFileOpens(const std::string& fileName);

// Refuses a model file without a byte in it.
// \throw RunError with one line naming the file and what is wrong
void CheckModelFileNotEmpty(const std::string& fileName);

// Checks that a model read by any of the readers is usable: points, all
// finite; polygons; every cell naming points of the model.
// \throw RunError with one line naming the file and what is wrong
void CheckMesh(const std::string& fileName, vtkPolyData* mesh);

// Checks that the reader produced a usable polygonal model: points, all
// finite; polygons; every cell naming points of the model.
// \throw RunError with one line naming the file and what is wrong
void CheckModel(const std::string& fileName, vtkPolyDataReader* reader);

// Checks that n local points and the number of passes can be run on the
// model: 0 <= n, n + 1 <= its points, iterations >= 1.
// \throw RunError with one line naming the file and what is wrong
void CheckRunParameters(const std::string& fileName, vtkPolyData* mesh, int n, int iterations);

#endif
