#include "vtkFullMatrixSolver.h"

#include "solve_lu.h"

#include "vtkDataArray.h"
#include "vtkFloatArray.h"
#include "vtkObjectFactory.h"
#include "vtkPoints.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

vtkObjectFactoryNewMacro(vtkFullMatrixSolver);

namespace
{
// The largest block worth asking for: the machine's physical memory. Linux
// would grant a larger request lazily and kill the process once it is used,
// so such a request is refused here, at set-up, instead.
std::uint64_t LargestBlockBytes()
{
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0)
  {
    return SIZE_MAX;
  }
  const std::uint64_t total = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  return total < SIZE_MAX ? total : SIZE_MAX;
}

// A block of count floats, or null when it cannot be had. calloc leaves the
// zero fill to fresh pages, so a large zero-filled block costs nothing until used.
float* AllocateFloats(std::uint64_t count, bool zeroFilled)
{
  std::uint64_t bytes = 0;
  if (count == 0 || __builtin_mul_overflow(count, sizeof(float), &bytes) ||
    bytes > LargestBlockBytes())
  {
    return nullptr;
  }
  void* block = zeroFilled ? std::calloc(count, sizeof(float)) : std::malloc(bytes);
  return static_cast<float*>(block);
}
}

vtkFullMatrixSolver::vtkFullMatrixSolver()
  : SplineCoeff(nullptr)
  , A(nullptr)
  , q0(nullptr)
  , Size(0)
{
}

vtkFullMatrixSolver::~vtkFullMatrixSolver()
{
  std::free(this->SplineCoeff);
  std::free(this->A);
  std::free(this->q0);
}

void vtkFullMatrixSolver::AllocateSystem(int n)
{
  std::free(this->SplineCoeff);
  std::free(this->A);
  std::free(this->q0);
  this->SplineCoeff = nullptr;
  this->A = nullptr;
  this->q0 = nullptr;

  // A negative sample count, or one whose size does not fit an int, has no system.
  const std::int64_t m = static_cast<std::int64_t>(n) + 4;
  if (n < 0 || m > INT_MAX)
  {
    this->Size = 0;
    throw "Allocation faliture for the Spline Coefficients";
  }
  this->Size = static_cast<int>(m);
  const std::uint64_t size = static_cast<std::uint64_t>(m);

  this->SplineCoeff = AllocateFloats(size, false);
  if (!this->SplineCoeff)
  {
    throw "Allocation faliture for the Spline Coefficients";
  }

  std::uint64_t systemCount = 0;
  if (__builtin_mul_overflow(2 * size, size + 1, &systemCount))
  {
    throw "allocation faliture for the matrix A";
  }
  this->A = AllocateFloats(systemCount, true);
  if (!this->A)
  {
    throw "allocation faliture for the matrix A";
  }

  this->q0 = AllocateFloats(size, true);
  if (!this->q0)
  {
    throw "allocation faliture for the vector q0";
  }
}

namespace
{
// Kernel block and polynomial columns of rows 0..n-1, each distance once, for
// the pair with i < j. point(k, p) gives point k's coordinates as floats.
template <typename Point>
void FillSampleRows(float* M, int m, int n, Point point)
{
  for (int i = 0; i < n; ++i)
  {
    float pi[3];
    point(i, pi);
    float* row = M + static_cast<std::size_t>(i) * m;
    for (int j = 0; j < i; ++j)
    {
      row[j] = M[static_cast<std::size_t>(j) * m + i];
    }
    row[i] = 1.0f;
    for (int j = i + 1; j < n; ++j)
    {
      float pj[3];
      point(j, pj);
      const double dx = static_cast<double>(pi[0]) - static_cast<double>(pj[0]);
      const double dy = static_cast<double>(pi[1]) - static_cast<double>(pj[1]);
      const double dz = static_cast<double>(pi[2]) - static_cast<double>(pj[2]);
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      row[j] = r < 100.0 ? static_cast<float>((1.0 - r) * (1.0 - r)) : 0.0f;
    }
    row[n] = 1.0f;
    row[n + 1] = pi[0];
    row[n + 2] = pi[1];
    row[n + 3] = pi[2];
  }
}
}

bool vtkFullMatrixSolver::AssembleSystem(vtkPoints* points, vtkDataArray* values)
{
  const int m = this->Size;
  const int n = m - 4;
  if (!this->SplineCoeff || !this->A || !this->q0)
  {
    vtkErrorMacro(<< "the solver is not set up: AllocateSystem has not succeeded");
    return false;
  }
  if (!points || !values || points->GetNumberOfPoints() < n || values->GetNumberOfTuples() < n)
  {
    vtkErrorMacro(<< "the sample set holds fewer than the " << n << " points and values the solver is set up for");
    return false;
  }
  float* M = this->A;
  float* b = this->A + static_cast<std::size_t>(2) * m * m;

  // Points held as floats, as the program's always are, are read in place;
  // others through the generic accessor, rounded to float.
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(points->GetData());
  if (floats && floats->GetNumberOfComponents() == 3)
  {
    const float* xyz = floats->GetPointer(0);
    FillSampleRows(M, m, n, [xyz](int k, float p[3]) {
      p[0] = xyz[3 * k];
      p[1] = xyz[3 * k + 1];
      p[2] = xyz[3 * k + 2];
    });
  }
  else
  {
    FillSampleRows(M, m, n, [points](int k, float p[3]) {
      double x[3];
      points->GetPoint(k, x);
      p[0] = static_cast<float>(x[0]);
      p[1] = static_cast<float>(x[1]);
      p[2] = static_cast<float>(x[2]);
    });
  }

  // Polynomial rows, their lower-right block zero.
  for (int r = n; r < m; ++r)
  {
    float* row = M + static_cast<std::size_t>(r) * m;
    for (int c = 0; c < n; ++c)
    {
      row[c] = M[static_cast<std::size_t>(c) * m + r];
    }
    for (int c = n; c < m; ++c)
    {
      row[c] = 0.0f;
    }
  }

  for (int k = 0; k < n; ++k)
  {
    b[k] = -static_cast<float>(values->GetTuple1(k));
  }
  for (int k = n; k < m; ++k)
  {
    b[k] = 0.0f;
  }
  return true;
}

int vtkFullMatrixSolver::ComputeSplineCoeff(vtkPoints* points, vtkDataArray* values)
{
  if (!this->AssembleSystem(points, values))
  {
    return -1;
  }
  const int m = this->Size;
  float* b = this->A + static_cast<std::size_t>(2) * m * m;
  const int result = SolveLU(this->A, b, m, this->q0);
  for (int k = 0; k < m; ++k)
  {
    this->SplineCoeff[k] = b[k];
  }
  if (result != 0)
  {
    std::cout << "Resulting matrix is singular!" << std::endl;
  }
  return result;
}
