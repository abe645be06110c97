#include "smoothing/relocation.h"

#include "smoothing/relocation_steps.h"

#include "vtkDataArray.h"

void RelocateVertex(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, vtkPointLocator* locator, vtkPoints* newPoints)
{
  QueryNeighbours(workspace, i, working, locator);
  float moved[3];
  RelocateAmongNeighbours(workspace, i, working, normals, moved);
  newPoints->InsertNextPoint(moved[0], moved[1], moved[2]);
}

bool RelocateAmongNeighbours(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, float moved[3])
{
  // The vertex's own normal, even when its nearest input point is another vertex.
  double normal[3];
  normals->GetTuple(i, normal);
  NormalFrame frame = FrameOfNormal(normal);
  TurnNeighbourhood(workspace, working, frame);

  FillNeighbourSamples(workspace);
  const bool singular =
    workspace.Solver->ComputeSplineCoeff(workspace.SamplePoints, workspace.SampleValues) != 0;
  const float h = singular ? frame.Z0 : EvaluateHeight(workspace, frame);
  workspace.Ids->Reset();

  TurnBack(frame, h, moved);
  return singular;
}
