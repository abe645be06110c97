#include "io/model_input.h"

#include "io/mesh_readers.h"
#include "io/model_bytes.h"
#include "io/model_checks.h"
#include "io/model_file_layout.h"
#include "io/model_format.h"
#include "io/vtk_messages.h"

#include "vtkCharArray.h"
#include "vtkNew.h"
#include "vtkPolyDataReader.h"

#include <malloc.h>

namespace
{
// The file is read once; the layout guard and VTK's reader work on the same
// bytes, so a file changed while it is read cannot make them disagree.
InputModel ReadLegacyModel(const std::string& fileName)
{
  // The copies of the file made for reading are large blocks freed at once;
  // glibc would raise its mmap threshold to their size and serve the passes'
  // later large blocks from a heap that then fragments, so it is held fixed
  // at its default.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  std::string bytes = ReadModelBytes(fileName);
  CheckModelFileLayout(fileName, bytes);

  vtkNew<vtkCharArray> input;
  input->SetArray(bytes.data(), static_cast<vtkIdType>(bytes.size()), 1);
  vtkNew<vtkPolyDataReader> reader;
  {
    CaughtVtkMessages messages(reader);
    reader->ReadFromInputStringOn();
    reader->SetInputArray(input);
    reader->Update();
    CheckModel(fileName, reader, messages.Errors());
  }
  reader->SetInputArray(nullptr);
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
