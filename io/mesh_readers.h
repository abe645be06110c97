// The models of the formats other than legacy VTK, each read by VTK's reader
// of that format after a look at the file that keeps the reader from what it
// cannot survive (io/format_guards.h).
#ifndef VELMORA_MESH_READERS_H
#define VELMORA_MESH_READERS_H

#include "io/model_format.h"

#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <string>

// Reads a .vtp, .ply, .stl or .obj file. Points come in the file's order (an
// STL's corners merged into shared points as vtkSTLReader merges them).
// @param[in] fileName  a file that can be opened and is not empty
// @param[in] format    XmlVtk, Ply, Stl or Obj
// \throw RunError with one line naming the file when the file is malformed or
//        the reader reports an error
vtkSmartPointer<vtkPolyData> ReadMeshFile(const std::string& fileName, ModelFormat format);

#endif
