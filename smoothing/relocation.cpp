#include "relocation_steps.h"

#include "vtkDataArray.h"
#include "vtkPointLocator.h"

#include <cmath>

namespace
{
// Pi rounded to single precision, the constant the angle is converted with.
constexpr double PiFloat = 3.1415927410125732421875;
}

NormalFrame FrameOfNormal(const double normal[3])
{
  NormalFrame frame;
  frame.Angle = std::acos(normal[2]) * 180.0 / PiFloat;
  frame.Axis[0] = normal[1];
  frame.Axis[1] = -normal[0];
  frame.Axis[2] = 0.0;
  return frame;
}

void QueryNeighbours(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkPointLocator* locator)
{
  double p[3];
  working->GetPoint(i, p);
  const double query[3] = { static_cast<float>(p[0]), static_cast<float>(p[1]),
    static_cast<float>(p[2]) };
  locator->FindClosestNPoints(workspace.N + 1, query, workspace.Ids);
}

void TurnNeighbourhood(RelocationWorkspace& workspace, vtkPolyData* working, NormalFrame& frame)
{
  workspace.Forward->Identity();
  for (vtkIdType j = 0; j <= workspace.N; ++j)
  {
    workspace.Neighbourhood->SetPoint(j, working->GetPoint(workspace.Ids->GetId(j)));
  }
  workspace.Neighbourhood->Modified();
  workspace.Forward->RotateWXYZ(frame.Angle, frame.Axis[0], frame.Axis[1], frame.Axis[2]);
  workspace.TurnedNeighbourhood->Reset();
  workspace.Forward->TransformPoints(workspace.Neighbourhood, workspace.TurnedNeighbourhood);

  double centre[3];
  workspace.TurnedNeighbourhood->GetPoint(0, centre);
  frame.X0 = static_cast<float>(centre[0]);
  frame.Y0 = static_cast<float>(centre[1]);
  frame.Z0 = static_cast<float>(centre[2]);
}

void FillNeighbourSamples(RelocationWorkspace& workspace)
{
  vtkPoints* turned = workspace.TurnedNeighbourhood;
  for (vtkIdType j = 1; j <= workspace.N; ++j)
  {
    double q[3];
    turned->GetPoint(j, q);
    workspace.SamplePoints->SetPoint(AnchorCount - 1 + j, q[0], q[1], 0.0);
    workspace.SampleValues->SetTuple1(AnchorCount - 1 + j, q[2]);
  }
  workspace.SamplePoints->Modified();
  workspace.SampleValues->Modified();
}

float EvaluateHeight(const RelocationWorkspace& workspace, const NormalFrame& frame)
{
  // The kernel (1 - d)^2, cut off where the squared distance reaches 100.
  const int n = workspace.N + AnchorCount;
  const float* c = workspace.Solver->GetSplineCoeff();
  const double x0 = frame.X0;
  const double y0 = frame.Y0;
  float s = 0.0f;
  for (int k = 0; k < n; ++k)
  {
    double sample[3];
    workspace.SamplePoints->GetPoint(k, sample);
    const double dx = sample[0] - x0;
    const double dy = sample[1] - y0;
    const double dz = sample[2] - 0.0;
    const double d2 = (dx * dx + dy * dy) + dz * dz;
    if (d2 < 100.0)
    {
      const double t = 1.0 - std::sqrt(d2);
      s = static_cast<float>(t * t * static_cast<double>(c[k]) + static_cast<double>(s));
    }
    else
    {
      s = static_cast<float>(0.0 * static_cast<double>(c[k]) + static_cast<double>(s));
    }
  }
  // The solver fits the negated values, so the fitted function is negated back.
  const double polynomial = ((0.0 * static_cast<double>(c[n + 3]) + y0 * c[n + 2]) +
                              x0 * c[n + 1]) + static_cast<double>(c[n]);
  return static_cast<float>(-(polynomial + static_cast<double>(s)));
}

void TurnBackAndAppend(RelocationWorkspace& workspace, const NormalFrame& frame, float h,
  vtkPoints* newPoints)
{
  workspace.Inverse->Identity();
  workspace.SinglePoint->SetPoint(0, frame.X0, frame.Y0, h);
  workspace.SinglePoint->Modified();
  workspace.Inverse->RotateWXYZ(-frame.Angle, frame.Axis[0], frame.Axis[1], frame.Axis[2]);
  workspace.TurnedPoint->Reset();
  workspace.Inverse->TransformPoints(workspace.SinglePoint, workspace.TurnedPoint);
  newPoints->InsertNextPoint(workspace.TurnedPoint->GetPoint(0));
}

void RelocateVertex(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, vtkPointLocator* locator, vtkPoints* newPoints)
{
  QueryNeighbours(workspace, i, working, locator);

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

  TurnBackAndAppend(workspace, frame, h, newPoints);
}
