#include "generator/noisy_sphere.h"

#include "vtkCellArray.h"
#include "vtkPoints.h"
#include "vtkSphereSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace
{
class NoiseSource
{
public:
  explicit NoiseSource(unsigned long long seed)
    : State(seed * 6364136223846793005ULL + 1442695040888963407ULL)
  {
  }

  // Uniform in (0, 1), 53 bits.
  double Uniform()
  {
    this->State = this->State * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(this->State >> 11) + 0.5) / 9007199254740992.0;
  }

  double Gaussian()
  {
    const double u1 = this->Uniform();
    const double u2 = this->Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

private:
  unsigned long long State;
};

// Moves every point along its radius by sigma times a Gaussian draw.
void AddRadialNoise(vtkPoints* points, double sigma, unsigned long long seed)
{
  NoiseSource noise(seed);
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
  {
    double p[3];
    points->GetPoint(i, p);
    const double scale = 1.0 + sigma * noise.Gaussian();
    points->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
  }
}

const double IcosahedronCorners[12][3] = { { -1, 1.618033988749895, 0 },
  { 1, 1.618033988749895, 0 }, { -1, -1.618033988749895, 0 }, { 1, -1.618033988749895, 0 },
  { 0, -1, 1.618033988749895 }, { 0, 1, 1.618033988749895 }, { 0, -1, -1.618033988749895 },
  { 0, 1, -1.618033988749895 }, { 1.618033988749895, 0, -1 }, { 1.618033988749895, 0, 1 },
  { -1.618033988749895, 0, -1 }, { -1.618033988749895, 0, 1 } };

const int IcosahedronFaces[20][3] = { { 0, 11, 5 }, { 0, 5, 1 }, { 0, 1, 7 }, { 0, 7, 10 },
  { 0, 10, 11 }, { 1, 5, 9 }, { 5, 11, 4 }, { 11, 10, 2 }, { 10, 7, 6 }, { 7, 1, 8 }, { 3, 9, 4 },
  { 3, 4, 2 }, { 3, 2, 6 }, { 3, 6, 8 }, { 3, 8, 9 }, { 4, 9, 5 }, { 2, 4, 11 }, { 6, 2, 10 },
  { 8, 6, 7 }, { 9, 8, 1 } };

// A grid point of a face as corner weights, sorted by corner, so that a point
// on an edge shared by two faces has one key and one position.
using GridKey = std::array<std::pair<int, int>, 3>;
}

vtkSmartPointer<vtkPolyData> MakeNoisySphere(int resolution, double sigma, unsigned long long seed)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(1.0);
  sphere->SetThetaResolution(resolution);
  sphere->SetPhiResolution(resolution);
  sphere->SetOutputPointsPrecision(vtkAlgorithm::SINGLE_PRECISION);
  sphere->Update();

  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPolys(sphere->GetOutput()->GetPolys());

  vtkNew<vtkPoints> noisy;
  noisy->DeepCopy(sphere->GetOutput()->GetPoints());
  AddRadialNoise(noisy, sigma, seed);
  mesh->SetPoints(noisy);
  return mesh;
}

vtkSmartPointer<vtkPolyData> MakeNoisyGeodesicSphere(
  int frequency, double sigma, unsigned long long seed)
{
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  vtkNew<vtkCellArray> triangles;
  std::map<GridKey, vtkIdType> ids;

  auto pointId = [&](const int corners[3], int i, int j)
  {
    GridKey key = { { { corners[0], frequency - i - j }, { corners[1], i }, { corners[2], j } } };
    for (auto& entry : key)
    {
      if (entry.second == 0)
      {
        entry.first = -1;
      }
    }
    std::sort(key.begin(), key.end());
    const auto found = ids.find(key);
    if (found != ids.end())
    {
      return found->second;
    }
    double p[3] = { 0, 0, 0 };
    for (const auto& entry : key)
    {
      if (entry.first < 0)
      {
        continue;
      }
      const double weight = static_cast<double>(entry.second) / frequency;
      for (int c = 0; c < 3; ++c)
      {
        p[c] += weight * IcosahedronCorners[entry.first][c];
      }
    }
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const vtkIdType id = points->InsertNextPoint(p[0] / length, p[1] / length, p[2] / length);
    ids.emplace(key, id);
    return id;
  };

  for (const auto& face : IcosahedronFaces)
  {
    for (int i = 0; i < frequency; ++i)
    {
      for (int j = 0; i + j < frequency; ++j)
      {
        const vtkIdType lower[3] = { pointId(face, i, j), pointId(face, i + 1, j),
          pointId(face, i, j + 1) };
        triangles->InsertNextCell(3, lower);
        if (i + j + 1 < frequency)
        {
          const vtkIdType upper[3] = { pointId(face, i + 1, j), pointId(face, i + 1, j + 1),
            pointId(face, i, j + 1) };
          triangles->InsertNextCell(3, upper);
        }
      }
    }
  }

  AddRadialNoise(points, sigma, seed);
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(triangles);
  return mesh;
}
