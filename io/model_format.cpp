#include "io/model_format.h"

#include "io/legacy_reader.h"
#include "io/mesh_writers.h"
#include "io/model_bytes.h"
#include "io/obj_reader.h"
#include "io/ply_reader.h"
#include "io/stl_reader.h"
#include "io/vtp_reader.h"

#include <cctype>
#include <iterator>

namespace
{
// A parser of bytes in memory as the table's parser of a model's held bytes,
// on one thread.
template <vtkSmartPointer<vtkPolyData> (*ReadBytes)(const std::string&, const char*, std::size_t)>
vtkSmartPointer<vtkPolyData> OnHeldBytes(const std::string& fileName, const ModelBytes& bytes, int)
{
  return ReadBytes(fileName, bytes.Data(), bytes.Size());
}

// The same for a parser that takes threads.
template <vtkSmartPointer<vtkPolyData> (*ReadBytes)(
  const std::string&, const char*, std::size_t, int)>
vtkSmartPointer<vtkPolyData> OnHeldBytesOnThreads(
  const std::string& fileName, const ModelBytes& bytes, int threads)
{
  return ReadBytes(fileName, bytes.Data(), bytes.Size(), threads);
}

// The legacy reader, which hands the held bytes to VTK's, on one thread.
vtkSmartPointer<vtkPolyData> ReadLegacyHeld(
  const std::string& fileName, const ModelBytes& bytes, int)
{
  return ReadLegacyModel(fileName, bytes);
}

const ModelFormatRow Formats[] = {
  { ModelFormat::LegacyVtk, ".vtk", "legacy VTK polygonal data", "legacy VTK polygonal data",
    "legacy VTK polygonal data (written as ASCII)", ReadLegacyHeld, WriteLegacyMesh },
  { ModelFormat::XmlVtk, ".vtp", "VTK XML polygonal data", "VTK XML polygonal data",
    "VTK XML polygonal data", OnHeldBytes<ReadVtpBytes>, WriteVtpMesh },
  { ModelFormat::Ply, ".ply", "PLY", "a PLY model", "PLY (written as binary)",
    OnHeldBytesOnThreads<ReadPlyBytes>, WritePlyMesh },
  { ModelFormat::Stl, ".stl", "STL", "an STL model",
    "STL, ASCII or binary (written as binary); shared corners are merged on reading",
    OnHeldBytes<ReadStlBytes>, WriteStlMesh },
  { ModelFormat::Obj, ".obj", "Wavefront OBJ", "a Wavefront OBJ model", "Wavefront OBJ",
    OnHeldBytes<ReadObjBytes>, WriteObjMesh },
};

std::string LowerCaseExtension(const std::string& fileName)
{
  const std::size_t slash = fileName.rfind('/');
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
  {
    return std::string();
  }
  std::string extension = fileName.substr(dot);
  for (char& c : extension)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension;
}
}

const ModelFormatRow* ModelFormatsBegin()
{
  return std::begin(Formats);
}

const ModelFormatRow* ModelFormatsEnd()
{
  return std::end(Formats);
}

const ModelFormatRow& RowOf(ModelFormat format)
{
  for (const ModelFormatRow& row : Formats)
  {
    if (row.Format == format)
    {
      return row;
    }
  }
  return Formats[0];
}

ModelFormat FormatOfFileName(const std::string& fileName)
{
  const std::string extension = LowerCaseExtension(fileName);
  for (const ModelFormatRow& row : Formats)
  {
    if (extension == row.Extension)
    {
      return row.Format;
    }
  }
  return ModelFormat::Unknown;
}

const char* ExtensionOf(ModelFormat format)
{
  return format == ModelFormat::Unknown ? "" : RowOf(format).Extension;
}

const char* DescriptionOf(ModelFormat format)
{
  return format == ModelFormat::Unknown ? "a model" : RowOf(format).Description;
}

std::string KnownExtensions()
{
  std::string list;
  const std::size_t count = std::size(Formats);
  for (std::size_t k = 0; k < count; ++k)
  {
    list += k == 0 ? "" : k + 1 == count ? " or " : ", ";
    list += Formats[k].Extension;
  }
  return list;
}
