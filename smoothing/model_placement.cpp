#include "smoothing/model_placement.h"

#include "smoothing/vertex_threads.h"

#include "vtkFloatArray.h"
#include "vtkPoints.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The largest distance of a point from centre; the slices' largest squares
// are compared, so any number of threads gives the same value.
double LargestDistance(vtkPoints* points, const double centre[3], int threads)
{
  const vtkIdType count = points->GetNumberOfPoints();
  const int slices = SliceCount(count, threads);
  std::vector<double> largests(static_cast<std::size_t>(slices), 0.0);
  RunOnThreads(slices,
    [&](int t)
    {
      double largest = 0.0;
      for (vtkIdType i = count * t / slices; i < count * (t + 1) / slices; ++i)
      {
        double p[3];
        points->GetPoint(i, p);
        const double dx = p[0] - centre[0];
        const double dy = p[1] - centre[1];
        const double dz = p[2] - centre[2];
        largest = std::max(largest, (dx * dx + dy * dy) + dz * dz);
      }
      largests[t] = largest;
    });
  return std::sqrt(*std::max_element(largests.begin(), largests.end()));
}

float FactorToPlacedRadius(double distance)
{
  return distance > 0.0 ? static_cast<float>(PlacedRadius / distance) : 1.0f;
}

// The mesh's polygons over its points, each coordinate c of axis a taken to
// the float of move(c, a).
template <typename Move>
vtkSmartPointer<vtkPolyData> MovedCopy(vtkPolyData* mesh, Move move, int threads)
{
  vtkPoints* from = mesh->GetPoints();
  auto to = vtkSmartPointer<vtkPoints>::New();
  to->SetDataTypeToFloat();
  to->SetNumberOfPoints(from->GetNumberOfPoints());
  float* out = static_cast<vtkFloatArray*>(to->GetData())->GetPointer(0);
  RunInSlices(from->GetNumberOfPoints(), threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType i = begin; i < end; ++i)
      {
        double p[3];
        from->GetPoint(i, p);
        for (int axis = 0; axis < 3; ++axis)
        {
          out[3 * i + axis] = static_cast<float>(move(p[axis], axis));
        }
      }
    });
  auto copy = vtkSmartPointer<vtkPolyData>::New();
  copy->SetPoints(to);
  copy->SetPolys(mesh->GetPolys());
  return copy;
}
}

ModelPlacement PlaceModel(vtkPolyData* mesh, int threads)
{
  ModelPlacement placement;
  vtkPoints* points = mesh->GetPoints();
  if (points == nullptr || points->GetNumberOfPoints() == 0)
  {
    return placement;
  }
  const double origin[3] = { 0.0, 0.0, 0.0 };
  const double reach = LargestDistance(points, origin, threads);
  placement.Reach = static_cast<float>(reach);
  if (reach <= FitReach)
  {
    return placement;
  }

  double bounds[6];
  points->GetBounds(bounds);
  double centre[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    placement.Centre[axis] =
      static_cast<float>(0.5 * bounds[2 * axis] + 0.5 * bounds[2 * axis + 1]);
    centre[axis] = placement.Centre[axis];
  }
  placement.Factor = FactorToPlacedRadius(LargestDistance(points, centre, threads));
  placement.Moved = true;
  return placement;
}

vtkSmartPointer<vtkPolyData> PlacedCopy(
  vtkPolyData* mesh, const ModelPlacement& placement, int threads)
{
  const double factor = placement.Factor;
  return MovedCopy(
    mesh, [&](double c, int axis) { return (c - placement.Centre[axis]) * factor; }, threads);
}

vtkSmartPointer<vtkPolyData> MovedBack(
  vtkPolyData* placed, const ModelPlacement& placement, int threads)
{
  const double factor = placement.Factor;
  return MovedCopy(
    placed, [&](double c, int axis) { return c / factor + placement.Centre[axis]; }, threads);
}
