// Smooths a model file and prints how far its vertices moved, in median edge
// lengths of the input, and how many triangles turned over.
//
// Usage: smoothing_quality <model.vtk> <N> <passes> [how]
//   how: "placed" (default) as the program smooths it; "where-it-lies" in the
//   model's own coordinates, whatever its reach (the program before models
//   were placed); "radius R box|mean|origin" in a copy scaled to reach
//   exactly R from the origin after moving the bounding box's middle, the
//   mean of the points, or nothing to the origin.
// Prints: model N passes how mean-move largest-move moved-over-10-edges
//         flipped-% not-finite seconds
#include "mesh_quality.h"

#include "console/console.h"
#include "io/model_input.h"
#include "smoothing/pass_stages.h"

#include "vtkPoints.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// A copy of mesh moved by -centre and scaled by factor, or the reverse.
vtkSmartPointer<vtkPolyData> Transformed(
  vtkPolyData* mesh, const double centre[3], double factor, bool back)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(mesh->GetNumberOfPoints());
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    for (int axis = 0; axis < 3; ++axis)
    {
      p[axis] = back ? p[axis] / factor + centre[axis] : (p[axis] - centre[axis]) * factor;
    }
    points->SetPoint(i, p);
  }
  auto copy = vtkSmartPointer<vtkPolyData>::New();
  copy->SetPoints(points);
  copy->SetPolys(mesh->GetPolys());
  return copy;
}

void ChosenCentre(vtkPolyData* mesh, const std::string& centreKind, double centre[3])
{
  centre[0] = centre[1] = centre[2] = 0.0;
  if (centreKind == "box")
  {
    double bounds[6];
    mesh->GetPoints()->GetBounds(bounds);
    for (int axis = 0; axis < 3; ++axis)
    {
      centre[axis] = 0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]);
    }
  }
  else if (centreKind == "mean")
  {
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
    {
      double p[3];
      mesh->GetPoint(i, p);
      for (int axis = 0; axis < 3; ++axis)
      {
        centre[axis] += p[axis] / static_cast<double>(mesh->GetNumberOfPoints());
      }
    }
  }
}

vtkSmartPointer<vtkPolyData> SmoothAtRadius(vtkPolyData* mesh, int n, int passes, double radius,
  const std::string& centreKind, PassObserver& observer)
{
  double centre[3];
  ChosenCentre(mesh, centreKind, centre);
  double largest = 0.0;
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    const double dx = p[0] - centre[0];
    const double dy = p[1] - centre[1];
    const double dz = p[2] - centre[2];
    largest = std::fmax(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  const double factor = radius / largest;
  vtkSmartPointer<vtkPolyData> copy = Transformed(mesh, centre, factor, false);
  vtkSmartPointer<vtkPolyData> smoothed = RunPassesWhereItLies(copy, n, passes, observer, 1);
  return Transformed(smoothed, centre, factor, true);
}

std::string ModelName(const std::string& path)
{
  std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.rfind(".vtk"));
}
}

int main(int argc, char** argv)
{
  if (argc < 4)
  {
    std::fprintf(stderr,
      "usage: smoothing_quality <model.vtk> <N> <passes> [placed | "
      "where-it-lies | radius R box|mean|origin]\n");
    return 2;
  }
  return ReportingRefusals(
    [&]
    {
      const InputModel model = ReadInputModel(argv[1]);
      const int n = std::atoi(argv[2]);
      const int passes = std::atoi(argv[3]);
      const std::string how = argc > 4 ? argv[4] : "placed";
      PassObserver silent;
      const auto start = std::chrono::steady_clock::now();
      vtkSmartPointer<vtkPolyData> result;
      std::string label = how;
      if (how == "where-it-lies")
      {
        result = RunPassesWhereItLies(model.Mesh, n, passes, silent, 1);
      }
      else if (how == "radius" && argc > 6)
      {
        result = SmoothAtRadius(model.Mesh, n, passes, std::atof(argv[5]), argv[6], silent);
        label = std::string("radius-") + argv[5] + "-" + argv[6];
      }
      else
      {
        result = RunSmoothingPasses(model.Mesh, n, passes, silent, 1);
        label = "placed";
      }
      const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const MeshQuality q = MeasureSmoothing(model.Mesh, result);
      std::printf("%s %d %d %s %.3g %.4g %lld %.3g%% %lld %.1f\n", ModelName(argv[1]).c_str(), n,
        passes, label.c_str(), q.MeanMove, q.LargestMove, static_cast<long long>(q.FarMoved),
        100.0 * static_cast<double>(q.Flipped) / static_cast<double>(q.Triangles),
        static_cast<long long>(q.NotFinite), seconds);
      return 0;
    });
}
