#include "support/model_files.h"

#include "vtkCellArray.h"
#include "vtkIdList.h"
#include "vtkPoints.h"
#include "vtkPolyDataReader.h"
#include "vtkPolyDataWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

std::string TestFilePath(const std::string& name)
{
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
    "velmora_smoothing_tests" / (std::string(test->test_suite_name()) + "." + test->name());
  std::filesystem::create_directories(dir);
  std::string path = (dir / name).string();
  std::filesystem::remove_all(path);
  return path;
}

std::string WriteTextFile(const std::string& name, const std::string& text)
{
  const std::string path = TestFilePath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string WriteModelFile(const std::string& name, vtkPolyData* mesh, bool binary)
{
  const std::string path = TestFilePath(name);
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileName(path.c_str());
  if (binary)
  {
    writer->SetFileTypeToBinary();
  }
  EXPECT_EQ(writer->Write(), 1) << path;
  return path;
}

vtkSmartPointer<vtkPolyData> ReverseWinding(vtkPolyData* mesh)
{
  vtkNew<vtkCellArray> reversed;
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < mesh->GetNumberOfPolys(); ++c)
  {
    mesh->GetPolys()->GetCellAtId(c, ids);
    reversed->InsertNextCell(static_cast<int>(ids->GetNumberOfIds()));
    for (vtkIdType k = ids->GetNumberOfIds() - 1; k >= 0; --k)
    {
      reversed->InsertCellPoint(ids->GetId(k));
    }
  }
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->SetPoints(mesh->GetPoints());
  result->SetPolys(reversed);
  return result;
}

vtkSmartPointer<vtkPolyData> ReadTestModel(const std::string& name)
{
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName((VELMORA_SOURCE_DIR "/tests/data/" + name).c_str());
  reader->Update();
  vtkSmartPointer<vtkPolyData> mesh = reader->GetOutput();
  return mesh;
}

vtkSmartPointer<vtkPolyData> WithDoublePoints(vtkPolyData* mesh)
{
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  points->DeepCopy(mesh->GetPoints());
  auto copy = vtkSmartPointer<vtkPolyData>::New();
  copy->SetPoints(points);
  copy->SetPolys(mesh->GetPolys());
  return copy;
}
