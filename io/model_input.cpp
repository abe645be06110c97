#include "io/model_input.h"

#include "io/model_checks.h"
#include "io/model_file_layout.h"

InputModel ReadInputModel(const std::string& fileName)
{
  CheckModelFileLayout(fileName);
  InputModel model;
  model.Reader = vtkSmartPointer<vtkPolyDataReader>::New();
  model.Reader->SetFileName(fileName.c_str());
  model.Reader->Update();
  CheckModel(fileName, model.Reader);
  model.Mesh = model.Reader->GetOutput();
  return model;
}
