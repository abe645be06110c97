#include "noisy_sphere.h"

#include "vtkPoints.h"
#include "vtkSphereSource.h"

#include <cmath>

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

  vtkPoints* clean = sphere->GetOutput()->GetPoints();
  vtkNew<vtkPoints> noisy;
  noisy->SetDataTypeToFloat();
  noisy->SetNumberOfPoints(clean->GetNumberOfPoints());
  NoiseSource noise(seed);
  for (vtkIdType i = 0; i < clean->GetNumberOfPoints(); ++i)
  {
    double p[3];
    clean->GetPoint(i, p);
    const double scale = 1.0 + sigma * noise.Gaussian();
    noisy->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
  }
  mesh->SetPoints(noisy);
  return mesh;
}
