/*
 * Compares a mesh before and after smoothing, vertex by vertex and then triangle by triangle. The
 * median edge of the input is found first, because the moves are divided by it and so do not
 * depend on the model's scale. Both meshes are read through the input's vertex ids.
 */
#include "mesh_quality.h"

#include "vtkCellArray.h"
#include "vtkIdList.h"
#include "vtkMath.h"
#include "vtkNew.h"
#include "vtkPoints.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
double MedianEdge(vtkPolyData* mesh)
{
  std::vector<std::pair<vtkIdType, vtkIdType>> edges;
  vtkCellArray* polys = mesh->GetPolys();
  vtkNew<vtkIdList> cell;
  for (polys->InitTraversal(); polys->GetNextCell(cell);)
  {
    for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
    {
      vtkIdType a = cell->GetId(k);
      vtkIdType b = cell->GetId((k + 1) % cell->GetNumberOfIds());
      // Smaller id first, so that an edge two polygons walk in opposite directions, 3-7 and 7-3,
      // becomes one pair and is counted once. The modulo above closes the polygon.
      edges.emplace_back(std::min(a, b), std::max(a, b));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<double> lengths;
  lengths.reserve(edges.size());
  for (const auto& edge : edges)
  {
    double a[3];
    double b[3];
    mesh->GetPoint(edge.first, a);
    mesh->GetPoint(edge.second, b);
    lengths.push_back(std::sqrt(vtkMath::Distance2BetweenPoints(a, b)));
  }
  // Partial ordering is enough for the middle element; an even count gives the upper of the two.
  // At least one edge is needed.
  std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
  return lengths[lengths.size() / 2];
}

// Left unscaled, with a length of twice the triangle's area, since the caller uses only the sign
// of a dot product.
void TriangleNormal(vtkPoints* points, const vtkIdType* ids, double normal[3])
{
  double a[3];
  double b[3];
  double c[3];
  points->GetPoint(ids[0], a);
  points->GetPoint(ids[1], b);
  points->GetPoint(ids[2], c);
  double u[3];
  double v[3];
  vtkMath::Subtract(b, a, u);
  vtkMath::Subtract(c, a, v);
  vtkMath::Cross(u, v, normal);
}
}

MeshQuality MeasureSmoothing(vtkPolyData* input, vtkPolyData* result)
{
  MeshQuality quality;
  quality.MedianEdge = MedianEdge(input);
  const vtkIdType count = input->GetNumberOfPoints();
  double sum = 0.0;
  for (vtkIdType i = 0; i < count; ++i)
  {
    double p[3];
    double q[3];
    input->GetPoint(i, p);
    result->GetPoint(i, q);
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]))
    {
      ++quality.NotFinite;
      // Skipped because a single NaN or infinity would spoil the sum; the mean below divides by
      // the finite points only.
      continue;
    }
    const double move = std::sqrt(vtkMath::Distance2BetweenPoints(p, q)) / quality.MedianEdge;
    sum += move;
    quality.FarMoved += move > 10.0 ? 1 : 0;
    quality.LargestMove = std::max(quality.LargestMove, move);
  }
  quality.MeanMove = sum / static_cast<double>(count - quality.NotFinite);

  vtkCellArray* polys = input->GetPolys();
  vtkNew<vtkIdList> cell;
  for (polys->InitTraversal(); polys->GetNextCell(cell);)
  {
    if (cell->GetNumberOfIds() != 3)
    {
      continue;
    }
    ++quality.Triangles;
    double before[3];
    double after[3];
    TriangleNormal(input->GetPoints(), cell->GetPointer(0), before);
    TriangleNormal(result->GetPoints(), cell->GetPointer(0), after);
    // Negative means more than 90 degrees apart. A triangle collapsed to zero area gives 0, and a
    // NaN compares false, so neither counts as flipped.
    if (vtkMath::Dot(before, after) < 0.0)
    {
      ++quality.Flipped;
    }
  }
  return quality;
}
