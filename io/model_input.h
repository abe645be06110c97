// Model files in: everything the program does with the file it is asked to
// smooth, from the first byte to the input mesh, or to the one line that says
// why there is none.
#ifndef VELMORA_MODEL_INPUT_H
#define VELMORA_MODEL_INPUT_H

#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <cstddef>
#include <string>

// The model as read.
struct InputModel
{
  vtkSmartPointer<vtkPolyData> Mesh; // as the reader made it; never written
};

// Reads the file once into memory (io/model_bytes.h; at most maxBytes, by
// default half of the machine's memory), turns the bytes into the mesh by the
// parser of the format its extension names (io/model_format.h; any other name
// is read as legacy VTK) and frees the bytes. What the passes need of the
// mesh is left to smoothing/mesh_checks.h.
// \throw RunError with one line naming the file and what is wrong with it
InputModel ReadInputModel(const std::string& fileName);
// threads is how many threads the parser may use (at least 1).
InputModel ReadInputModel(const std::string& fileName, std::size_t maxBytes, int threads = 1);

#endif
