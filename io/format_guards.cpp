#include "io/format_guards.h"

#include "io/obj_layout.h"
#include "io/ply_layout.h"
#include "io/stl_layout.h"
#include "io/vtp_layout.h"

void CheckFormatLayout(const std::string& fileName, ModelFormat format)
{
  switch (format)
  {
    case ModelFormat::Ply:
      CheckPlyLayout(fileName);
      break;
    case ModelFormat::Stl:
      CheckStlLayout(fileName);
      break;
    case ModelFormat::Obj:
      CheckObjLayout(fileName);
      break;
    case ModelFormat::XmlVtk:
      CheckVtpLayout(fileName);
      break;
    case ModelFormat::LegacyVtk:
    case ModelFormat::Unknown:
      break;
  }
}
