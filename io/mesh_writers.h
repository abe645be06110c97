// The VTK writer of each output format other than legacy VTK, with its
// settings: .vtp as the XML writer's defaults (compressed appended data),
// .ply and .stl binary, .obj as VTK writes it. Each keeps every float bit.
#ifndef VELMORA_MESH_WRITERS_H
#define VELMORA_MESH_WRITERS_H

#include "io/model_format.h"

#include <string>

class vtkPolyData;

// Writes mesh to the file at path (which exists) in format (XmlVtk, Ply, Stl
// or Obj), VTK's messages to the writer passed over. For Ply, path must end
// in ".ply": VTK's PLY writer adds it to a name that does not.
// @return an empty string, or why the file could not be written
std::string WriteMeshFile(vtkPolyData* mesh, ModelFormat format, const std::string& path);

#endif
