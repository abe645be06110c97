// The assembly of vtkFullMatrixSolver, and each instruction-set variant of its
// kernel rows this machine can run, against a plain transcription of the
// assembly, bit for bit on the whole matrix and right-hand side: seeded random
// sample sets of every size from 0 to 60 and a few up to 120, with distances
// within ulps of 1 and of 100, coincident points, NaN, infinite, huge and
// subnormal coordinates, and values of every kind (signalling NaNs included).
#include "solver/vtkFullMatrixSolver.h"

#include "solver/assemble_kernel_paths.h"

#include "float_bits.h"

#include <gtest/gtest.h>

#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkNew.h"
#include "vtkPoints.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
enum class Kind
{
  Neighbourhood, // a unit cube, as the program's normal frames hold them
  Thresholds,    // pairs within a few ulps of distance 1 and of distance 100
  Coincident,    // repeated points and points on a coarse integer grid
  Special,       // NaN, infinite, huge, subnormal and signed-zero coordinates
};

const Kind Kinds[] = { Kind::Neighbourhood, Kind::Thresholds, Kind::Coincident, Kind::Special };

struct Sample
{
  float P[3];
  float V;
};

class Generator
{
public:
  explicit Generator(std::uint32_t seed)
    : Engine(seed)
  {
  }

  float Uniform(float low, float high)
  {
    return std::uniform_real_distribution<float>(low, high)(this->Engine);
  }
  int Index(int count) { return std::uniform_int_distribution<int>(0, count - 1)(this->Engine); }
  float Binade() { return std::ldexp(1.0f, -this->Index(24)); }

  float Special()
  {
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
      -std::numeric_limits<float>::quiet_NaN(), FromBits(0x7fa00001u) /* signalling */,
      FromBits(0xff812345u) /* signalling */, std::numeric_limits<float>::infinity(),
      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
      -std::numeric_limits<float>::max(), 1e30f, std::numeric_limits<float>::denorm_min(), -1e-40f,
      0.0f, -0.0f, 99.99999f, 100.0f };
    return specials[this->Index(static_cast<int>(sizeof specials / sizeof specials[0]))];
  }

  std::vector<Sample> Make(Kind kind, int n)
  {
    std::vector<Sample> samples(n);
    for (Sample& s : samples)
    {
      for (float& c : s.P)
      {
        // Near the threshold the coordinates spread over many binades, so
        // that the differences do not all lie on one grid.
        c = this->Uniform(-0.5f, 0.5f) * (kind == Kind::Thresholds ? this->Binade() : 1.0f);
      }
      s.V = this->Uniform(-1.0f, 1.0f);
    }
    for (int k = 1; k < n; ++k)
    {
      Sample& s = samples[k];
      const Sample& other = samples[this->Index(k)];
      switch (kind)
      {
        case Kind::Neighbourhood:
          break;
        case Kind::Thresholds:
        {
          // From an earlier point along an axis, a 3-4-5 diagonal or any
          // direction, a distance of 1 or 100 moved by a few ulps either way.
          // Near 1, 1 - r keeps the last bits of r; with one difference far
          // larger than the others and on a coarser grid the sums of squares
          // are rounded, so the order in which they are summed shows.
          const float target = this->Index(2) ? 100.0f : 1.0f;
          const float d = target * (1.0f + static_cast<float>(this->Index(9) - 4) * 6e-8f);
          const int direction = this->Index(7);
          float u[3] = { 0.0f, 0.0f, 0.0f };
          if (direction < 3)
          {
            u[direction] = this->Index(2) ? 1.0f : -1.0f;
          }
          else if (direction == 3)
          {
            u[0] = 0.6f;
            u[1] = -0.8f;
          }
          else if (direction == 4)
          {
            u[0] = this->Index(2) ? 1.0f : -1.0f;
            u[1] = this->Uniform(-1.0f, 1.0f) * this->Binade();
            u[2] = this->Uniform(-1.0f, 1.0f) * this->Binade();
          }
          else
          {
            const float a = this->Uniform(0.0f, 6.2831853f);
            const float h = this->Uniform(-1.0f, 1.0f);
            u[0] = std::sqrt(1.0f - h * h) * std::cos(a);
            u[1] = std::sqrt(1.0f - h * h) * std::sin(a);
            u[2] = h;
          }
          for (int c = 0; c < 3; ++c)
          {
            s.P[c] = other.P[c] + d * u[c];
          }
          break;
        }
        case Kind::Coincident:
          if (this->Index(2))
          {
            s = other;
          }
          else
          {
            for (float& c : s.P)
            {
              c = static_cast<float>(this->Index(5) - 2);
            }
          }
          break;
        case Kind::Special:
          if (this->Index(3) == 0)
          {
            s.P[this->Index(3)] = this->Special();
          }
          if (this->Index(3) == 0)
          {
            s.V = this->Special();
          }
          break;
      }
    }
    return samples;
  }

private:
  std::mt19937 Engine;
};

// Sample point k as floats: read in place from float points (a signalling NaN
// stays signalling), through GetPoint from others.
void PointAsFloats(vtkPoints* points, int k, float p[3])
{
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(points->GetData());
  if (floats)
  {
    for (int c = 0; c < 3; ++c)
    {
      p[c] = floats->GetValue(3 * k + c);
    }
    return;
  }
  double x[3];
  points->GetPoint(k, x);
  for (int c = 0; c < 3; ++c)
  {
    p[c] = static_cast<float>(x[c]);
  }
}

// The assembly as it reads: each kernel entry from the two points'
// coordinates, the lower triangle and the polynomial rows copied, the values
// read through GetTuple1.
void PlainAssembly(
  vtkPoints* points, vtkDataArray* values, int m, std::vector<float>& M, std::vector<float>& b)
{
  const int n = m - 4;
  M.assign(static_cast<std::size_t>(m) * m, 0.0f);
  b.assign(m, 0.0f);
  for (int i = 0; i < n; ++i)
  {
    float pi[3];
    PointAsFloats(points, i, pi);
    for (int j = 0; j < n; ++j)
    {
      if (j > i)
      {
        float pj[3];
        PointAsFloats(points, j, pj);
        const double dx = static_cast<double>(pi[0]) - static_cast<double>(pj[0]);
        const double dy = static_cast<double>(pi[1]) - static_cast<double>(pj[1]);
        const double dz = static_cast<double>(pi[2]) - static_cast<double>(pj[2]);
        const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
        M[i * m + j] = r < 100.0 ? static_cast<float>((1.0 - r) * (1.0 - r)) : 0.0f;
      }
      else if (j < i)
      {
        M[i * m + j] = M[j * m + i];
      }
      else
      {
        M[i * m + j] = 1.0f;
      }
    }
    M[i * m + n] = 1.0f;
    M[i * m + n + 1] = pi[0];
    M[i * m + n + 2] = pi[1];
    M[i * m + n + 3] = pi[2];
  }
  for (int r = n; r < m; ++r)
  {
    for (int c = 0; c < n; ++c)
    {
      M[r * m + c] = M[c * m + r];
    }
  }
  for (int k = 0; k < n; ++k)
  {
    b[k] = -static_cast<float>(values->GetTuple1(k));
  }
}

void ExpectSameBits(const float* expected, const float* actual, int count, const char* what)
{
  for (int k = 0; k < count; ++k)
  {
    ASSERT_EQ(ToBits(expected[k]), ToBits(actual[k])) << what << " element " << k;
  }
}

// The variants of the kernel rows this machine can run.
std::vector<std::pair<const char*, void (*)(float*, int)>> Variants()
{
  std::vector<std::pair<const char*, void (*)(float*, int)>> variants = { { "portable",
    FillKernelRowsPortable } };
  if (FillKernelRowsHasAvx2())
  {
    variants.emplace_back("avx2", FillKernelRowsAvx2);
  }
  return variants;
}

void CheckSampleSet(vtkFullMatrixSolver* solver, vtkPoints* points, vtkDataArray* values)
{
  const int m = solver->GetSize();
  std::vector<float> expectedM;
  std::vector<float> expectedB;
  PlainAssembly(points, values, m, expectedM, expectedB);

  ASSERT_TRUE(solver->AssembleSystem(points, values));
  const float* A = solver->GetMatrixBuffer();
  ExpectSameBits(expectedM.data(), A, m * m, "matrix");
  ExpectSameBits(expectedB.data(), A + 2 * m * m, m, "right-hand side");

  // Each variant from the polynomial rows alone, its kernel rows stale, with
  // guards behind the matrix.
  const int n = m - 4;
  constexpr int Guard = 8;
  for (const auto& variant : Variants())
  {
    SCOPED_TRACE(variant.first);
    std::vector<float> run(expectedM);
    run.resize(m * m + Guard, FromBits(0x7fc0dead));
    for (int k = 0; k < n * m; ++k)
    {
      run[k] = FromBits(0xffc0beefu);
    }
    variant.second(run.data(), m);
    ExpectSameBits(expectedM.data(), run.data(), m * m, "matrix");
    for (int k = 0; k < Guard; ++k)
    {
      ASSERT_EQ(0x7fc0deadu, ToBits(run[m * m + k])) << "guard " << k;
    }
  }
}

void Store(const std::vector<Sample>& samples, vtkPoints* points, vtkDataArray* values)
{
  const vtkIdType count = static_cast<vtkIdType>(samples.size());
  points->SetNumberOfPoints(count);
  values->SetNumberOfTuples(count);
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(points->GetData());
  vtkFloatArray* floatValues = vtkFloatArray::FastDownCast(values);
  for (vtkIdType k = 0; k < count; ++k)
  {
    // Floats in place, so that signalling NaNs are kept as they are.
    if (floats)
    {
      for (int c = 0; c < 3; ++c)
      {
        floats->SetValue(3 * k + c, samples[k].P[c]);
      }
    }
    else
    {
      points->SetPoint(k, samples[k].P[0], samples[k].P[1], samples[k].P[2]);
    }
    if (floatValues)
    {
      floatValues->SetValue(k, samples[k].V);
    }
    else
    {
      values->SetTuple1(k, samples[k].V);
    }
  }
}
}

TEST(AssemblyCrossCheck, FloatSampleSetsMatchThePlainAssembly)
{
  Generator generator(20240607u);
  std::vector<int> sizes;
  for (int n = 0; n <= 60; ++n)
  {
    sizes.push_back(n);
  }
  for (int n : { 63, 64, 65, 66, 100, 112, 120 })
  {
    sizes.push_back(n);
  }
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  vtkNew<vtkFloatArray> values;
  for (int n : sizes)
  {
    vtkNew<vtkFullMatrixSolver> solver;
    solver->AllocateSystem(n);
    for (Kind kind : Kinds)
    {
      for (int trial = 0; trial < 4; ++trial)
      {
        SCOPED_TRACE(::testing::Message()
          << "n " << n << ", kind " << static_cast<int>(kind) << ", trial " << trial);
        Store(generator.Make(kind, n), points, values);
        CheckSampleSet(solver, points, values);
        if (::testing::Test::HasFatalFailure())
        {
          return;
        }
      }
    }
  }
}

TEST(AssemblyCrossCheck, DoublePointsAndValuesMatchThePlainAssembly)
{
  Generator generator(77u);
  vtkNew<vtkPoints> points;
  points->SetDataTypeToDouble();
  vtkNew<vtkDoubleArray> values;
  for (int n : { 1, 5, 13, 32, 45 })
  {
    vtkNew<vtkFullMatrixSolver> solver;
    solver->AllocateSystem(n);
    for (Kind kind : Kinds)
    {
      SCOPED_TRACE(::testing::Message() << "n " << n << ", kind " << static_cast<int>(kind));
      Store(generator.Make(kind, n), points, values);
      CheckSampleSet(solver, points, values);
      if (::testing::Test::HasFatalFailure())
      {
        return;
      }
    }
  }
}
