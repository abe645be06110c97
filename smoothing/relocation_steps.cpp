#include "smoothing/relocation_steps.h"

#include "smoothing/frame_rotation.h"

#include "vtkDataArray.h"
#include "vtkFloatArray.h"

#include <cmath>
#include <cstring>

namespace
{
// Pi rounded to single precision, the constant the angle is converted with.
constexpr double PiFloat = 3.1415927410125732421875;

// The evaluation point lies in the frame's plane z = 0. Its z stays in the
// sums, so an infinite or NaN z coefficient still makes the height NaN.
constexpr double EvaluationZ = 0.0;

// A sample beyond the cutoff adds this times its coefficient, so an infinite
// or NaN coefficient still makes the height NaN.
constexpr double BeyondCutoffKernel = 0.0;

// The coordinates of one of the workspace's float points containers.
float* FloatsOf(vtkPoints* points)
{
  return static_cast<vtkFloatArray*>(points->GetData())->GetPointer(0);
}

// The working mesh's coordinates when it holds floats, as every pass's new
// points do; null when it holds another type (a model read with double points).
const float* FloatsOrNull(vtkPolyData* mesh)
{
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(mesh->GetPoints()->GetData());
  return floats ? floats->GetPointer(0) : nullptr;
}

// Point id of the mesh, rounded to single precision.
void FloatPointOf(vtkPolyData* mesh, const float* floats, vtkIdType id, float point[3])
{
  if (floats)
  {
    std::memcpy(point, floats + 3 * id, 3 * sizeof(float));
    return;
  }
  double p[3];
  mesh->GetPoint(id, p);
  for (int k = 0; k < 3; ++k)
  {
    point[k] = static_cast<float>(p[k]);
  }
}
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

void QueryPointOf(vtkPolyData* working, vtkIdType i, double query[3])
{
  float p[3];
  FloatPointOf(working, FloatsOrNull(working), i, p);
  for (int k = 0; k < 3; ++k)
  {
    query[k] = p[k];
  }
}

void TurnNeighbourhood(RelocationWorkspace& workspace, vtkPolyData* working, NormalFrame& frame)
{
  const float* current = FloatsOrNull(working);
  float* neighbourhood = FloatsOf(workspace.Neighbourhood);
  for (vtkIdType j = 0; j <= workspace.N; ++j)
  {
    FloatPointOf(working, current, workspace.Ids->GetId(j), neighbourhood + 3 * j);
  }
  double forward[16];
  RotationMatrix(frame.Angle, frame.Axis[0], frame.Axis[1], frame.Axis[2], forward);
  RotatePoints(forward, neighbourhood, FloatsOf(workspace.TurnedNeighbourhood), workspace.N + 1);

  const float* centre = FloatsOf(workspace.TurnedNeighbourhood);
  frame.X0 = centre[0];
  frame.Y0 = centre[1];
  frame.Z0 = centre[2];
}

void FillNeighbourSamples(RelocationWorkspace& workspace)
{
  const float* turned = FloatsOf(workspace.TurnedNeighbourhood);
  float* points = FloatsOf(workspace.SamplePoints);
  float* values = workspace.SampleValues->GetPointer(0);
  for (int j = 1; j <= workspace.N; ++j)
  {
    const int k = AnchorCount - 1 + j;
    points[3 * k] = turned[3 * j];
    points[3 * k + 1] = turned[3 * j + 1];
    points[3 * k + 2] = 0.0f;
    values[k] = turned[3 * j + 2];
  }
  // No Modified(): these are the loop's own scratch arrays, read only through
  // their pointers. Each Modified() takes a stamp from VTK's one global
  // counter, an atomic every thread would contend for once a vertex (three of
  // them for vtkPoints: 3 % of a pass on 15 threads).
}

float EvaluateHeight(const RelocationWorkspace& workspace, const NormalFrame& frame)
{
  // The kernel (1 - d)^2, cut off where the squared distance reaches
  // EvaluationCutoffSquared.
  const int n = workspace.N + AnchorCount;
  const float* c = workspace.Solver->GetSplineCoeff();
  const float* samples = FloatsOf(workspace.SamplePoints);
  const double x0 = frame.X0;
  const double y0 = frame.Y0;
  float s = 0.0f;
  for (int k = 0; k < n; ++k)
  {
    const double dx = static_cast<double>(samples[3 * k]) - x0;
    const double dy = static_cast<double>(samples[3 * k + 1]) - y0;
    const double dz = static_cast<double>(samples[3 * k + 2]) - EvaluationZ;
    const double d2 = (dx * dx + dy * dy) + dz * dz;
    if (d2 < EvaluationCutoffSquared)
    {
      const double t = 1.0 - std::sqrt(d2);
      s = static_cast<float>(t * t * static_cast<double>(c[k]) + static_cast<double>(s));
    }
    else
    {
      s =
        static_cast<float>(BeyondCutoffKernel * static_cast<double>(c[k]) + static_cast<double>(s));
    }
  }
  // The solver fits the negated values, so the fitted function is negated back.
  const double polynomial =
    ((EvaluationZ * static_cast<double>(c[n + 3]) + y0 * c[n + 2]) + x0 * c[n + 1]) +
    static_cast<double>(c[n]);
  return static_cast<float>(-(polynomial + static_cast<double>(s)));
}

void TurnBack(const NormalFrame& frame, float h, float moved[3])
{
  double inverse[16];
  RotationMatrix(-frame.Angle, frame.Axis[0], frame.Axis[1], frame.Axis[2], inverse);
  const float lifted[3] = { frame.X0, frame.Y0, h };
  RotatePoints(inverse, lifted, moved, 1);
}

void TurnBackAndAppend(const NormalFrame& frame, float h, vtkPoints* newPoints)
{
  float turned[3];
  TurnBack(frame, h, turned);
  newPoints->InsertNextPoint(turned[0], turned[1], turned[2]);
}
