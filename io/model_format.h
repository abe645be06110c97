// The model file formats the program reads and writes, one row of a table
// each: the extension that names it (in any mix of upper and lower case), how
// the help and refusals name it, its parser and its writer. A new format is
// one row here and one parser.
#ifndef VELMORA_MODEL_FORMAT_H
#define VELMORA_MODEL_FORMAT_H

#include "vtkSmartPointer.h"

#include <cstddef>
#include <string>

class ModelBytes;
class vtkPolyData;

enum class ModelFormat
{
  LegacyVtk, // .vtk: VTK's legacy polydata
  XmlVtk,    // .vtp: VTK's XML polydata
  Ply,       // .ply: the Stanford polygon format
  Stl,       // .stl: stereolithography triangles, ASCII or binary
  Obj,       // .obj: Wavefront geometry
  Unknown    // any other extension, or none: read as legacy VTK
};

// A parser turns a model file's bytes, read once (io/model_bytes.h), into the
// mesh: float points in the file's order, polygons, and the point and cell
// data the format carries. What it cannot read it refuses with one line,
// RefuseModel(fileName, problem) (io/model_refusal.h); the model checks
// (smoothing/mesh_checks.h, applied by the program) come after it, so it
// need not repeat them.
// It never opens fileName: the bytes are all there is. threads is how many
// threads it may use (at least 1); the mesh is the same for any number.
using ModelParser = vtkSmartPointer<vtkPolyData> (*)(
  const std::string& fileName, const ModelBytes& bytes, int threads);

// A writer puts the mesh in the file at path (which exists, and ends in
// ".ply" for PLY); it returns an empty string, or why the file could not be
// written. The program has a row's writer (VTK's) write into memory
// (io/mesh_writers.h), and io/output_file.h puts the content on the disk; a
// mesh our own writers take goes to the disk directly (CheckedWriterFor).
// threads is how many threads it may use (at least 1).
using ModelWriter = std::string (*)(vtkPolyData* mesh, const std::string& path, int threads);

struct ModelFormatRow
{
  ModelFormat Format;
  const char* Extension;   // with its dot, ".ply"
  const char* Name;        // the README's formats table: "PLY"
  const char* Description; // how a refusal names it: "a PLY model"
  const char* Help;        // the help's line after the extension
  ModelParser Parse;
  ModelWriter Write;
};

// Every format, in the order the help and the README list them.
const ModelFormatRow* ModelFormatsBegin();
const ModelFormatRow* ModelFormatsEnd();

// The row of a format; Unknown has the legacy format's row.
const ModelFormatRow& RowOf(ModelFormat format);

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
