#include "io/mesh_readers.h"

#include "io/format_guards.h"
#include "io/model_refusal.h"
#include "io/vtk_messages.h"

#include "vtkErrorCode.h"
#include "vtkNew.h"
#include "vtkOBJReader.h"
#include "vtkPLYReader.h"
#include "vtkSTLReader.h"
#include "vtkXMLPolyDataReader.h"

namespace
{
template <typename Reader>
vtkSmartPointer<vtkPolyData> RunReader(
  Reader* reader, const std::string& fileName, ModelFormat format)
{
  bool failed = false;
  {
    CaughtVtkMessages messages(reader);
    reader->SetFileName(fileName.c_str());
    reader->Update();
    failed = messages.ErrorSeen() || reader->GetErrorCode() != vtkErrorCode::NoError;
  }
  if (failed || !reader->GetOutput())
  {
    RefuseModel(fileName, std::string("the file cannot be read as ") + DescriptionOf(format));
  }
  return reader->GetOutput();
}
}

vtkSmartPointer<vtkPolyData> ReadMeshFile(const std::string& fileName, ModelFormat format)
{
  CheckFormatLayout(fileName, format);
  switch (format)
  {
    case ModelFormat::XmlVtk:
    {
      vtkNew<vtkXMLPolyDataReader> reader;
      return RunReader(reader.Get(), fileName, format);
    }
    case ModelFormat::Ply:
    {
      vtkNew<vtkPLYReader> reader;
      return RunReader(reader.Get(), fileName, format);
    }
    case ModelFormat::Stl:
    {
      vtkNew<vtkSTLReader> reader;
      return RunReader(reader.Get(), fileName, format);
    }
    case ModelFormat::Obj:
    {
      vtkNew<vtkOBJReader> reader;
      return RunReader(reader.Get(), fileName, format);
    }
    case ModelFormat::LegacyVtk:
    case ModelFormat::Unknown:
      break;
  }
  RefuseModel(fileName, "its format has no reader here");
}
