#include "io/model_format.h"

#include <cctype>

namespace
{
struct KnownFormat
{
  ModelFormat Format;
  const char* Extension;
  const char* Description;
};

constexpr KnownFormat KnownFormats[] = {
  { ModelFormat::LegacyVtk, ".vtk", "legacy VTK polygonal data" },
  { ModelFormat::XmlVtk, ".vtp", "VTK XML polygonal data" },
  { ModelFormat::Ply, ".ply", "a PLY model" },
  { ModelFormat::Stl, ".stl", "an STL model" },
  { ModelFormat::Obj, ".obj", "a Wavefront OBJ model" },
};

const KnownFormat* Find(ModelFormat format)
{
  for (const KnownFormat& known : KnownFormats)
  {
    if (known.Format == format)
    {
      return &known;
    }
  }
  return nullptr;
}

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
  for (const KnownFormat& known : KnownFormats)
  {
    if (extension == known.Extension)
    {
      return known.Format;
    }
  }
  return ModelFormat::Unknown;
}

const char* ExtensionOf(ModelFormat format)
{
  const KnownFormat* known = Find(format);
  return known ? known->Extension : "";
}

const char* DescriptionOf(ModelFormat format)
{
  const KnownFormat* known = Find(format);
  return known ? known->Description : "a model";
}

std::string KnownExtensions()
{
  std::string list;
  constexpr std::size_t count = sizeof(KnownFormats) / sizeof(KnownFormats[0]);
  for (std::size_t k = 0; k < count; ++k)
  {
    list += k == 0 ? "" : k + 1 == count ? " or " : ", ";
    list += KnownFormats[k].Extension;
  }
  return list;
}
