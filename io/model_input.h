// Model files in: everything the program does with the file it is asked to
// smooth, from the first byte to the input mesh, or to the one line that says
// why there is none.
#ifndef VELMORA_MODEL_INPUT_H
#define VELMORA_MODEL_INPUT_H

#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <string>

// The model as read.
struct InputModel
{
  vtkSmartPointer<vtkPolyData> Mesh; // float points, polygons; never written
};

// Reads the model by the format its extension names (io/model_format.h): .vtp,
// .ply, .stl and .obj by VTK's reader of each (io/mesh_readers.h), any other
// name as legacy VTK polydata after a look at the file's layout
// (io/model_file_layout.h); then checks the model (io/model_checks.h).
// \throw RunError with one line naming the file and what is wrong with it
InputModel ReadInputModel(const std::string& fileName);

#endif
