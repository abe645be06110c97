#include "passes.h"

#include "model_checks.h"
#include "model_file_layout.h"
#include "normals.h"
#include "pass.h"
#include "pass_timer.h"

#include "console.h"

#include "vtkCellArray.h"
#include "vtkPointData.h"

vtkSmartPointer<vtkPolyDataNormals> ComputePassNormals(vtkPolyData* workingMesh)
{
  auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  normals->SetInputData(workingMesh);
  ConfigureNormalsFilter(normals);
  normals->Update();
  return normals;
}

vtkSmartPointer<vtkPointLocator> BuildPassLocator(vtkPolyData* inputMesh)
{
  auto searched = vtkSmartPointer<vtkPolyData>::New();
  searched->SetPoints(inputMesh->GetPoints());
  auto locator = vtkSmartPointer<vtkPointLocator>::New();
  locator->SetDataSet(searched);
  locator->BuildLocator();
  return locator;
}

void RelocateAllVertices(RelocationWorkspace& workspace, vtkPolyData* workingMesh,
  vtkDataArray* normals, vtkPointLocator* locator, vtkPoints* newPoints)
{
  const vtkIdType count = workingMesh->GetNumberOfPoints();
  for (vtkIdType i = 0; i < count; ++i)
  {
    RelocateVertex(workspace, i, workingMesh, normals, locator, newPoints);
  }
}

SmoothingRun RunSmoothingPasses(const std::string& fileName, int n, int iterations)
{
  CheckModelFileLayout(fileName);
  SmoothingRun run;
  run.Reader = vtkSmartPointer<vtkPolyDataReader>::New();
  run.Reader->SetFileName(fileName.c_str());
  run.Reader->Update();
  CheckSmoothingInput(fileName, run.Reader, n, iterations);
  run.InputMesh = run.Reader->GetOutput();

  RelocationWorkspace workspace = CreateRelocationWorkspace(n);
  auto workingMesh = vtkSmartPointer<vtkPolyData>::New();
  workingMesh->ShallowCopy(run.InputMesh);
  WriteLine("Starting calculations...");

  const vtkIdType pointCount = run.InputMesh->GetNumberOfPoints();
  for (int pass = 0; pass < iterations; ++pass)
  {
    auto newPoints = vtkSmartPointer<vtkPoints>::New();
    newPoints->SetDataTypeToFloat();
    newPoints->Allocate(pointCount, 1000);
    vtkSmartPointer<vtkPolyDataNormals> normals = ComputePassNormals(workingMesh);
    vtkSmartPointer<vtkPointLocator> locator = BuildPassLocator(run.InputMesh);

    StartPassTimer();
    RelocateAllVertices(workspace, workingMesh, normals->GetOutput()->GetPointData()->GetNormals(),
      locator, newPoints);
    std::string line = "Iteration number " + FormatInt(pass) + " compleated in ";
    line += FormatFloat(PassTimerSeconds());
    line += " sec.";
    WriteLine(line);

    auto newMesh = vtkSmartPointer<vtkPolyData>::New();
    newMesh->SetPoints(newPoints);
    newMesh->SetPolys(run.InputMesh->GetPolys());
    workingMesh->ShallowCopy(newMesh);
    run.ResultMesh = newMesh;
  }
  return run;
}
