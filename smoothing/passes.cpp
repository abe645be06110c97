#include "smoothing/passes.h"

#include "smoothing/normals.h"
#include "smoothing/pass_stages.h"
#include "smoothing/pass_timer.h"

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

vtkSmartPointer<vtkPolyData> RunPassesWhereItLies(
  vtkPolyData* inputMesh, int n, int iterations, PassObserver& observer, int threads)
{
  (void)threads;
  RelocationWorkspace workspace = CreateRelocationWorkspace(n);
  auto workingMesh = vtkSmartPointer<vtkPolyData>::New();
  workingMesh->ShallowCopy(inputMesh);
  observer.CalculationsStarted();

  const vtkIdType pointCount = inputMesh->GetNumberOfPoints();
  vtkSmartPointer<vtkPolyData> resultMesh;
  for (int pass = 0; pass < iterations; ++pass)
  {
    auto newPoints = vtkSmartPointer<vtkPoints>::New();
    newPoints->SetDataTypeToFloat();
    newPoints->Allocate(pointCount, 1000);
    vtkSmartPointer<vtkPolyDataNormals> normals = ComputePassNormals(workingMesh);
    vtkSmartPointer<vtkPointLocator> locator = BuildPassLocator(inputMesh);

    StartPassTimer();
    RelocateAllVertices(workspace, workingMesh, normals->GetOutput()->GetPointData()->GetNormals(),
      locator, newPoints);
    observer.PassFinished(pass, PassTimerSeconds());

    auto newMesh = vtkSmartPointer<vtkPolyData>::New();
    newMesh->SetPoints(newPoints);
    newMesh->SetPolys(inputMesh->GetPolys());
    workingMesh->ShallowCopy(newMesh);
    resultMesh = newMesh;
  }
  return resultMesh;
}

vtkSmartPointer<vtkPolyData> RunSmoothingPasses(
  vtkPolyData* inputMesh, int n, int iterations, PassObserver& observer, int threads)
{
  const ModelPlacement placement = PlaceModel(inputMesh);
  if (!placement.Moved)
  {
    return RunPassesWhereItLies(inputMesh, n, iterations, observer, threads);
  }
  observer.ModelPlaced(placement);
  vtkSmartPointer<vtkPolyData> placed = PlacedCopy(inputMesh, placement);
  return MovedBack(RunPassesWhereItLies(placed, n, iterations, observer, threads), placement);
}
