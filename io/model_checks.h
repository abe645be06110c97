// Refusal of models, and of parameters, that the smoothing passes cannot run
// on, made after the model is read and before anything is sized for it.
#ifndef VELMORA_MODEL_CHECKS_H
#define VELMORA_MODEL_CHECKS_H

#include <string>

class vtkPolyData;
class vtkPolyDataReader;

// Refuses a model file that is a directory or cannot be opened for reading; a
// named pipe passes unopened (io/model_bytes.h opens it once, to read it).
// \throw RunError with one line naming the file and what is wrong
void CheckModelFileOpens(const std::string& fileName);

// Refuses a model file without a byte in it.
// \throw RunError with one line naming the file and what is wrong
void CheckModelFileNotEmpty(const std::string& fileName);

// Checks that a model read by any of the readers is usable: points, all
// finite once rounded to float; polygons; every cell naming points of the model.
// \throw RunError with one line naming the file and what is wrong
void CheckMesh(const std::string& fileName, vtkPolyData* mesh);

// Checks that the reader produced a usable polygonal model: points, all
// finite once rounded to float; polygons; every cell naming points of the
// model. readerMessages, what VTK's reader said while it read (kept from the
// console), is quoted briefly when the file could not be read at all.
// \throw RunError with one line naming the file and what is wrong
void CheckModel(
  const std::string& fileName, vtkPolyDataReader* reader, const std::string& readerMessages);

// Checks that n local points and the number of passes can be run on the
// model: 0 <= n, n + 1 <= its points, iterations >= 1.
// \throw RunError with one line naming the file and what is wrong
void CheckRunParameters(const std::string& fileName, vtkPolyData* mesh, int n, int iterations);

#endif
