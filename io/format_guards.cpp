#include "io/format_guards.h"

#include "io/ply_layout.h"

void CheckFormatLayout(const std::string& fileName, ModelFormat format)
{
  if (format == ModelFormat::Ply)
  {
    CheckPlyLayout(fileName);
  }
}
