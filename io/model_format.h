// The model file formats the program reads and writes, told apart by the
// file name's extension, in any mix of upper and lower case.
#ifndef VELMORA_MODEL_FORMAT_H
#define VELMORA_MODEL_FORMAT_H

#include <string>

enum class ModelFormat
{
  LegacyVtk, // .vtk: VTK's legacy polydata
  XmlVtk,    // .vtp: VTK's XML polydata
  Ply,       // .ply: the Stanford polygon format
  Stl,       // .stl: stereolithography triangles, ASCII or binary
  Obj,       // .obj: Wavefront geometry
  Unknown    // any other extension, or none
};

// The format named by the extension of fileName (the part after the last dot
// of its last path component).
ModelFormat FormatOfFileName(const std::string& fileName);

// The extension of a format with its dot, ".vtk"; empty for Unknown.
const char* ExtensionOf(ModelFormat format);

// How a refusal names the format: "legacy VTK polygonal data", "PLY", ...
const char* DescriptionOf(ModelFormat format);

// ".vtk, .vtp, .ply, .stl or .obj", for messages that list what is known.
std::string KnownExtensions();

#endif
