/*
 * Moves vertices onto the height surface fitted to their nearest points. RelocateVertex finds the
 * neighbours of one vertex and passes them on, while RelocateTogether does the work for every
 * caller: it turns and samples each lane, solves all systems in one call, then evaluates and turns
 * each result back. A workspace holds the state of one vertex between those stages, so the lanes
 * of a batch must be distinct workspaces.
 */
#include "smoothing/relocation.h"

#include "smoothing/relocation_steps.h"

#include "vtkDataArray.h"

void RelocateVertex(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, vtkPointLocator* locator, vtkPoints* newPoints)
{
  QueryNeighbours(workspace, i, working, locator);
  float moved[3];
  RelocateAmongNeighbours(workspace, i, working, normals, moved);
  // The point is appended, so the order of the calls decides its index in newPoints.
  newPoints->InsertNextPoint(moved[0], moved[1], moved[2]);
}

namespace
{
// Solver storage below which a thread holds a solver for each vertex of a batch.
constexpr double BatchSolverBytes = 1 << 20;
}

int RelocationLanesFor(int n)
{
  const double m = static_cast<double>(n) + AnchorCount + 4.0;
  const double solverBytes = 4.0 * (2.0 * m * (m + 1.0) + 2.0 * m);
  // With n = 164, m is 180 and four solvers take 1,048,320 bytes, just within 1,048,576, so four
  // lanes; n = 165 gives one.
  return RelocationBatchSize * solverBytes <= BatchSolverBytes ? RelocationBatchSize : 1;
}

bool RelocateAmongNeighbours(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, float moved[3])
{
  RelocationWorkspace* lanes[] = { &workspace };
  float* const destinations[] = { moved };
  bool singular = false;
  RelocateTogether(lanes, &i, 1, working, normals, destinations, &singular);
  return singular;
}

void RelocateTogether(RelocationWorkspace* const* lanes, const vtkIdType* vertices, int count,
  vtkPolyData* working, vtkDataArray* normals, float* const* moved, bool* singular)
{
  NormalFrame frames[RelocationBatchSize];
  vtkFullMatrixSolver* solvers[RelocationBatchSize] = {};
  vtkPoints* points[RelocationBatchSize] = {};
  vtkDataArray* values[RelocationBatchSize] = {};
  for (int l = 0; l < count; ++l)
  {
    // The vertex's own normal, even when its nearest input point is another vertex.
    double normal[3];
    normals->GetTuple(vertices[l], normal);
    frames[l] = FrameOfNormal(normal);
    TurnNeighbourhood(*lanes[l], working, frames[l]);
    FillNeighbourSamples(*lanes[l]);
    solvers[l] = lanes[l]->Solver;
    points[l] = lanes[l]->SamplePoints;
    values[l] = lanes[l]->SampleValues;
  }
  int results[RelocationBatchSize];
  vtkFullMatrixSolver::ComputeSplineCoeffs(count, solvers, points, values, results);
  for (int l = 0; l < count; ++l)
  {
    singular[l] = results[l] != 0;
    // Z0 is the centre's own height, so a singular system's coefficients are never read.
    const float h = singular[l] ? frames[l].Z0 : EvaluateHeight(*lanes[l], frames[l]);
    // The ids may be dropped only here, after TurnNeighbourhood has read them.
    lanes[l]->Ids->Reset();
    TurnBack(frames[l], h, moved[l]);
  }
}
