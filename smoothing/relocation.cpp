#include "smoothing/relocation.h"

#include "smoothing/relocation_steps.h"

#include "vtkDataArray.h"
#include "vtkFloatArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Solver storage below which a thread holds a solver for each vertex of a batch.
constexpr double BatchSolverBytes = 1 << 20;
}

int RelocationLanesFor(int n)
{
  for (const int lanes : { SolveLUBatchBestWidth(), 8, 4 })
  {
    if (lanes * FitSolverBytes(n) <= BatchSolverBytes)
    {
      return lanes;
    }
  }
  return 1;
}

namespace
{
// Vertex i's current position in float, as the passes store it.
void CurrentPosition(vtkPolyData* working, vtkIdType i, float position[3])
{
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(working->GetPoints()->GetData());
  if (floats)
  {
    std::memcpy(position, floats->GetPointer(3 * i), 3 * sizeof(float));
    return;
  }
  double p[3];
  working->GetPoint(i, p);
  for (int k = 0; k < 3; ++k)
  {
    position[k] = static_cast<float>(p[k]);
  }
}

double SquaredDistance(const float a[3], const float b[3])
{
  const double dx = static_cast<double>(a[0]) - b[0];
  const double dy = static_cast<double>(a[1]) - b[1];
  const double dz = static_cast<double>(a[2]) - b[2];
  return (dx * dx + dy * dy) + dz * dz;
}

// The failed-fit check of vertex i's fitted position moved, its neighbourhood
// (the N + 1 current positions) in the workspace: a refused position is
// replaced by the vertex's current one and counted in the tally.
void CheckFit(const RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  float moved[3], FitCheckTally& tally)
{
  // With N = 0 the fit has the anchors alone and no neighbourhood to be
  // judged by: the bare method's move is taken.
  if (workspace.N == 0)
  {
    return;
  }
  float current[3];
  CurrentPosition(working, i, current);
  const float* neighbourhood =
    static_cast<vtkFloatArray*>(workspace.Neighbourhood->GetData())->GetPointer(0);
  double radius2 = 0.0;
  for (int j = 0; j <= workspace.N; ++j)
  {
    radius2 = std::max(radius2, SquaredDistance(neighbourhood + 3 * j, current));
  }
  const double jump2 = SquaredDistance(moved, current);
  // Written so that a NaN jump is refused too.
  if (jump2 <= FitJumpRadii * FitJumpRadii * radius2)
  {
    return;
  }
  const bool finite = std::isfinite(jump2);
  const double jump = finite ? std::sqrt(jump2) : std::numeric_limits<double>::infinity();
  const double radii =
    finite && radius2 > 0.0 ? std::sqrt(jump2 / radius2) : std::numeric_limits<double>::infinity();
  ++tally.Kept;
  tally.LargestJump = std::max(tally.LargestJump, jump);
  tally.LargestRadii = std::max(tally.LargestRadii, radii);
  std::memcpy(moved, current, 3 * sizeof(float));
}
}

bool RelocateAmongNeighbours(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, float moved[3], FitCheckTally* check)
{
  RelocationWorkspace* lanes[] = { &workspace };
  float* const destinations[] = { moved };
  bool singular = false;
  RelocateTogether(lanes, &i, 1, working, normals, destinations, &singular, check);
  return singular;
}

void RelocateTogether(RelocationWorkspace* const* lanes, const vtkIdType* vertices, int count,
  vtkPolyData* working, vtkDataArray* normals, float* const* moved, bool* singular,
  FitCheckTally* check)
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
    const float h = singular[l] ? frames[l].Z0 : EvaluateHeight(*lanes[l], frames[l]);
    lanes[l]->Ids->Reset();
    TurnBack(frames[l], h, moved[l]);
    if (check && !singular[l])
    {
      CheckFit(*lanes[l], vertices[l], working, moved[l], *check);
    }
  }
}
