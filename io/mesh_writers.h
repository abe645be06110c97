// The VTK writer of each output format, with its settings: legacy VTK as the
// legacy writer's defaults (ASCII, six significant digits) without the arrays'
// cached information, so that the bytes depend on the mesh alone; .vtp as the
// XML writer's defaults (compressed appended data), .ply and .stl binary, .obj
// as VTK writes it. All but the legacy file keep every float bit.
#ifndef VELMORA_MESH_WRITERS_H
#define VELMORA_MESH_WRITERS_H

#include "io/model_format.h"

#include <string>

class vtkPolyData;

// Writes mesh to the file at path (which exists) in format (legacy VTK for
// LegacyVtk and Unknown), VTK's messages to the writer passed over. For Ply, path must end
// in ".ply": VTK's PLY writer adds it to a name that does not.
// @return an empty string, or why the file could not be written
std::string WriteMeshFile(vtkPolyData* mesh, ModelFormat format, const std::string& path);

#endif
