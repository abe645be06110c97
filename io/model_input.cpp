#include "io/model_input.h"

#include "io/mesh_readers.h"
#include "io/model_checks.h"
#include "io/model_file_layout.h"
#include "io/model_format.h"

#include "vtkNew.h"
#include "vtkPolyDataReader.h"

namespace
{
InputModel ReadLegacyModel(const std::string& fileName)
{
  CheckModelFileLayout(fileName);
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(fileName.c_str());
  reader->Update();
  CheckModel(fileName, reader);
  InputModel model;
  model.Mesh = reader->GetOutput();
  return model;
}
}

InputModel ReadInputModel(const std::string& fileName)
{
  const ModelFormat format = FormatOfFileName(fileName);
  if (format == ModelFormat::LegacyVtk || format == ModelFormat::Unknown)
  {
    return ReadLegacyModel(fileName);
  }
  CheckModelFileOpens(fileName);
  CheckModelFileNotEmpty(fileName);
  InputModel model;
  model.Mesh = ReadMeshFile(fileName, format);
  CheckMesh(fileName, model.Mesh);
  return model;
}
