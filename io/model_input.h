// Model files in: everything the program does with the file it is asked to
// smooth, from the first byte to the input mesh, or to the one line that says
// why there is none.
#ifndef VELMORA_MODEL_INPUT_H
#define VELMORA_MODEL_INPUT_H

#include "vtkPolyData.h"
#include "vtkPolyDataReader.h"
#include "vtkSmartPointer.h"

#include <string>

// The model as read: the reader keeps its output, the input mesh, alive.
struct InputModel
{
  vtkSmartPointer<vtkPolyDataReader> Reader;
  vtkSmartPointer<vtkPolyData> Mesh; // float points, polygons; never written
};

// Looks at the file's layout (io/model_file_layout.h), reads it with VTK's
// legacy polydata reader and checks the model (io/model_checks.h).
// \throw RunError with one line naming the file and what is wrong with it
InputModel ReadInputModel(const std::string& fileName);

#endif
