#include "io/model_format.h"

#include <cctype>

namespace
{
constexpr ModelFormat KnownFormats[] = { ModelFormat::LegacyVtk, ModelFormat::XmlVtk,
  ModelFormat::Ply, ModelFormat::Stl, ModelFormat::Obj };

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

ModelFormat FormatOfFileName(const std::string& fileName)
{
  const std::string extension = LowerCaseExtension(fileName);
  for (ModelFormat format : KnownFormats)
  {
    if (extension == ExtensionOf(format))
    {
      return format;
    }
  }
  return ModelFormat::Unknown;
}

const char* ExtensionOf(ModelFormat format)
{
  switch (format)
  {
    case ModelFormat::LegacyVtk:
      return ".vtk";
    case ModelFormat::XmlVtk:
      return ".vtp";
    case ModelFormat::Ply:
      return ".ply";
    case ModelFormat::Stl:
      return ".stl";
    case ModelFormat::Obj:
      return ".obj";
    case ModelFormat::Unknown:
      break;
  }
  return "";
}

const char* DescriptionOf(ModelFormat format)
{
  switch (format)
  {
    case ModelFormat::LegacyVtk:
      return "legacy VTK polygonal data";
    case ModelFormat::XmlVtk:
      return "VTK XML polygonal data";
    case ModelFormat::Ply:
      return "a PLY model";
    case ModelFormat::Stl:
      return "an STL model";
    case ModelFormat::Obj:
      return "a Wavefront OBJ model";
    case ModelFormat::Unknown:
      break;
  }
  return "a model";
}

std::string KnownExtensions()
{
  return ".vtk, .vtp, .ply, .stl or .obj";
}
