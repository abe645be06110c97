// Assembly and solution of the interpolation system by vtkFullMatrixSolver.
#include "solver/vtkFullMatrixSolver.h"

#include "solver/solve_lu.h"

#include "float_bits.h"
#include "support/captured_output.h"

#include <gtest/gtest.h>

#include "vtkFloatArray.h"
#include "vtkNew.h"
#include "vtkOutputWindow.h"
#include "vtkPoints.h"
#include "vtkSmartPointer.h"
#include "vtkStringOutputWindow.h"

#include <array>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

namespace
{
struct SampleSet
{
  vtkNew<vtkPoints> Points;
  vtkNew<vtkFloatArray> Values;
};

void Fill(SampleSet& set, const std::vector<std::array<float, 4>>& samples)
{
  set.Points->SetDataTypeToFloat();
  set.Points->SetNumberOfPoints(static_cast<vtkIdType>(samples.size()));
  set.Values->SetNumberOfTuples(static_cast<vtkIdType>(samples.size()));
  for (std::size_t k = 0; k < samples.size(); ++k)
  {
    set.Points->SetPoint(static_cast<vtkIdType>(k), samples[k][0], samples[k][1], samples[k][2]);
    set.Values->SetValue(static_cast<vtkIdType>(k), samples[k][3]);
  }
}

// Points scattered in a unit cube with values of a smooth height, the way a
// vertex's neighbourhood looks in its normal frame.
std::vector<std::array<float, 4>> Scattered(int n, unsigned seed, bool flat = false)
{
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> coordinate(-0.5f, 0.5f);
  std::vector<std::array<float, 4>> samples(n);
  for (auto& s : samples)
  {
    s[0] = coordinate(engine);
    s[1] = coordinate(engine);
    s[2] = flat ? 0.0f : coordinate(engine);
    s[3] = static_cast<float>(0.3 * s[0] * s[0] - 0.2 * s[1] + 0.1 * std::sin(4.0 * s[2]));
  }
  return samples;
}

vtkSmartPointer<vtkFullMatrixSolver> MakeSolver(int n)
{
  auto solver = vtkSmartPointer<vtkFullMatrixSolver>::Take(vtkFullMatrixSolver::New());
  solver->AllocateSystem(n);
  return solver;
}

// Runs the call with standard output captured.
int ComputeCapturing(vtkFullMatrixSolver* solver, SampleSet& set, std::string& output)
{
  CapturedOutput captured;
  const int result = solver->ComputeSplineCoeff(set.Points, set.Values);
  output = captured.Text();
  return result;
}

double Kernel(double r)
{
  return r < 100.0 ? (1.0 - r) * (1.0 - r) : 0.0;
}

// s(p) from the coefficients, in double.
double Evaluate(const float* c, const std::vector<std::array<float, 4>>& samples, const float* p)
{
  const std::size_t n = samples.size();
  double s = c[n] + c[n + 1] * static_cast<double>(p[0]) + c[n + 2] * static_cast<double>(p[1]) +
    c[n + 3] * static_cast<double>(p[2]);
  for (std::size_t j = 0; j < n; ++j)
  {
    const double dx = static_cast<double>(p[0]) - samples[j][0];
    const double dy = static_cast<double>(p[1]) - samples[j][1];
    const double dz = static_cast<double>(p[2]) - samples[j][2];
    s += c[j] * Kernel(std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return s;
}

TEST(SplineSystem, KernelEntryOfTwoSamples)
{
  struct Row
  {
    std::array<float, 3> Offset;
    float Expected;
  };
  // (1 - r)^2 over the whole range below 100, 0 from 100 on.
  const Row rows[] = {
    { { 3, 0, 0 }, 4.0f },
    { { 0, 3, 4 }, 16.0f },
    { { 1, 0, 0 }, 0.0f },
    { { 0.5f, 0, 0 }, 0.25f },
    { { 0, 0, -99 }, 9604.0f },
    { { 100, 0, 0 }, 0.0f },
    { { 0, 60, 80 }, 0.0f },
    { { 150, 0, 0 }, 0.0f },
  };
  const std::array<float, 3> base = { 10.5f, -2.0f, 7.0f };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(::testing::Message()
      << "offset " << row.Offset[0] << " " << row.Offset[1] << " " << row.Offset[2]);
    SampleSet set;
    Fill(set,
      { { base[0], base[1], base[2], 0.0f },
        { base[0] + row.Offset[0], base[1] + row.Offset[1], base[2] + row.Offset[2], 0.0f } });
    auto solver = MakeSolver(2);
    solver->AssembleSystem(set.Points, set.Values);
    const float* M = solver->GetMatrixBuffer();
    EXPECT_EQ(row.Expected, M[0 * 6 + 1]);
    EXPECT_EQ(row.Expected, M[1 * 6 + 0]);
  }
}

TEST(SplineSystem, AssembledBlocksAndRightHandSide)
{
  const int n = 20;
  const int m = n + 4;
  const auto samples = Scattered(n, 7u);
  SampleSet set;
  Fill(set, samples);

  // The second assembly follows a solve, which left factors in the buffer:
  // it must rewrite every entry.
  auto reused = MakeSolver(n);
  SampleSet other;
  Fill(other, Scattered(n, 8u));
  reused->ComputeSplineCoeff(other.Points, other.Values);
  reused->AssembleSystem(set.Points, set.Values);
  auto fresh = MakeSolver(n);
  fresh->AssembleSystem(set.Points, set.Values);

  const float* M = reused->GetMatrixBuffer();
  const std::size_t rhs = vtkFullMatrixSolver::GetRightHandSideOffset(m);
  const float* b = M + rhs;
  for (int i = 0; i < m * m; ++i)
  {
    ASSERT_EQ(ToBits(fresh->GetMatrixBuffer()[i]), ToBits(M[i])) << i;
  }
  for (int i = 0; i < m; ++i)
  {
    ASSERT_EQ(ToBits(fresh->GetMatrixBuffer()[rhs + i]), ToBits(b[i])) << i;
    for (int j = 0; j < m; ++j)
    {
      ASSERT_EQ(ToBits(M[i * m + j]), ToBits(M[j * m + i])) << i << ", " << j;
    }
  }
  for (int k = 0; k < n; ++k)
  {
    EXPECT_EQ(1.0f, M[k * m + k]);
    EXPECT_EQ(1.0f, M[k * m + n]);
    EXPECT_EQ(ToBits(samples[k][0]), ToBits(M[k * m + n + 1]));
    EXPECT_EQ(ToBits(samples[k][1]), ToBits(M[k * m + n + 2]));
    EXPECT_EQ(ToBits(samples[k][2]), ToBits(M[k * m + n + 3]));
    EXPECT_EQ(ToBits(-samples[k][3]), ToBits(b[k]));
  }
  for (int r = n; r < m; ++r)
  {
    EXPECT_EQ(0.0f, b[r]);
    for (int c = n; c < m; ++c)
    {
      EXPECT_EQ(ToBits(0.0f), ToBits(M[r * m + c]));
    }
  }
}

TEST(SplineSystem, DoublePointsAssembleAsTheirFloats)
{
  const int n = 12;
  const int m = n + 4;
  const auto samples = Scattered(n, 9u);
  SampleSet floats;
  Fill(floats, samples);
  SampleSet doubles;
  doubles.Points->SetDataTypeToDouble();
  doubles.Points->SetNumberOfPoints(n);
  for (int k = 0; k < n; ++k)
  {
    doubles.Points->SetPoint(k, samples[k][0], samples[k][1], samples[k][2]);
  }

  auto viaFloats = MakeSolver(n);
  viaFloats->AssembleSystem(floats.Points, floats.Values);
  auto viaDoubles = MakeSolver(n);
  viaDoubles->AssembleSystem(doubles.Points, floats.Values);
  for (int k = 0; k < m * m; ++k)
  {
    ASSERT_EQ(ToBits(viaFloats->GetMatrixBuffer()[k]), ToBits(viaDoubles->GetMatrixBuffer()[k]))
      << k;
  }
}

TEST(SplineSystem, CoefficientsAreTheSolveOfTheAssembledSystem)
{
  const int n = 32;
  const int m = n + 4;
  SampleSet set;
  Fill(set, Scattered(n, 11u));
  auto solver = MakeSolver(n);
  solver->AssembleSystem(set.Points, set.Values);
  std::vector<float> a(solver->GetMatrixBuffer(), solver->GetMatrixBuffer() + m * m);
  const float* rhs = solver->GetMatrixBuffer() + vtkFullMatrixSolver::GetRightHandSideOffset(m);
  std::vector<float> b(rhs, rhs + m);
  std::vector<float> q0(m);
  ASSERT_EQ(0, SolveLUReference(a.data(), b.data(), m, q0.data()));

  ASSERT_EQ(0, solver->ComputeSplineCoeff(set.Points, set.Values));
  for (int k = 0; k < m; ++k)
  {
    EXPECT_EQ(ToBits(b[k]), ToBits(solver->GetSplineCoeff()[k])) << k;
  }
}

TEST(SplineSystem, FitInterpolatesWithBalancedWeights)
{
  const int n = 32;
  const auto samples = Scattered(n, 3u);
  SampleSet set;
  Fill(set, samples);
  auto solver = MakeSolver(n);
  std::string output;
  ASSERT_EQ(0, ComputeCapturing(solver, set, output));
  EXPECT_EQ("", output);

  const float* c = solver->GetSplineCoeff();
  for (int k = 0; k < n; ++k)
  {
    EXPECT_NEAR(-samples[k][3], Evaluate(c, samples, samples[k].data()), 1e-4) << k;
  }
  double sums[4] = {};
  double scale = 0.0;
  for (int j = 0; j < n; ++j)
  {
    sums[0] += c[j];
    sums[1] += c[j] * static_cast<double>(samples[j][0]);
    sums[2] += c[j] * static_cast<double>(samples[j][1]);
    sums[3] += c[j] * static_cast<double>(samples[j][2]);
    scale += std::fabs(c[j]);
  }
  ASSERT_GT(scale, 0.0);
  for (double sum : sums)
  {
    EXPECT_NEAR(0.0, sum, 1e-5 * scale);
  }
}

TEST(SplineSystem, FlatSetIsSingularAndTheNextSetSolves)
{
  const int n = 16;
  auto solver = MakeSolver(n);
  SampleSet flat;
  Fill(flat, Scattered(n, 5u, true));
  std::string output;
  EXPECT_NE(0, ComputeCapturing(solver, flat, output));
  EXPECT_EQ("Resulting matrix is singular!\n", output);

  const auto samples = Scattered(n, 6u);
  SampleSet good;
  Fill(good, samples);
  EXPECT_EQ(0, ComputeCapturing(solver, good, output));
  EXPECT_EQ("", output);
  for (int k = 0; k < n; ++k)
  {
    EXPECT_NEAR(
      -samples[k][3], Evaluate(solver->GetSplineCoeff(), samples, samples[k].data()), 1e-4);
  }
}

// Sets fitted together give each solver the coefficients, result and printed
// line of fitting it alone: singular sets among solved ones (one of them in
// each group of four solves), and a group with a solver of another size.
TEST(SplineSystem, SetsFittedTogetherMatchFittedOneAtATime)
{
  const int n = 16;
  const std::vector<bool> flat = { false, true, false, false, true, false, false, false, true };
  for (const bool mixedSizes : { false, true })
  {
    SCOPED_TRACE(mixedSizes ? "solvers of two sizes" : "solvers of one size");
    const int count = static_cast<int>(flat.size());
    std::vector<SampleSet> sets(count);
    std::vector<vtkSmartPointer<vtkFullMatrixSolver>> alone;
    std::vector<vtkSmartPointer<vtkFullMatrixSolver>> together;
    std::string aloneOutput;
    std::vector<int> aloneResults;
    for (int s = 0; s < count; ++s)
    {
      const int size = mixedSizes && s == 6 ? n + 3 : n;
      Fill(sets[s], Scattered(size, 40u + s, flat[s]));
      alone.push_back(MakeSolver(size));
      together.push_back(MakeSolver(size));
      std::string line;
      aloneResults.push_back(ComputeCapturing(alone[s], sets[s], line));
      aloneOutput += line;
    }
    std::vector<vtkFullMatrixSolver*> solvers;
    std::vector<vtkPoints*> points;
    std::vector<vtkDataArray*> values;
    for (int s = 0; s < count; ++s)
    {
      solvers.push_back(together[s]);
      points.push_back(sets[s].Points);
      values.push_back(sets[s].Values);
    }
    std::vector<int> results(count, 7);
    CapturedOutput captured;
    vtkFullMatrixSolver::ComputeSplineCoeffs(
      count, solvers.data(), points.data(), values.data(), results.data());
    EXPECT_EQ(aloneOutput, captured.Text());
    const std::string line = "Resulting matrix is singular!\n";
    EXPECT_EQ(line + line + line, aloneOutput);
    for (int s = 0; s < count; ++s)
    {
      SCOPED_TRACE(::testing::Message() << "set " << s);
      EXPECT_EQ(aloneResults[s], results[s]);
      EXPECT_EQ(flat[s], results[s] != 0);
      for (int k = 0; results[s] == 0 && k < together[s]->GetSize(); ++k)
      {
        EXPECT_EQ(ToBits(alone[s]->GetSplineCoeff()[k]), ToBits(together[s]->GetSplineCoeff()[k]));
      }
    }
  }
}

TEST(SplineSystem, UnusableSolverOrShortSetIsRefusedWithoutTouchingMemory)
{
  vtkNew<vtkStringOutputWindow> errors;
  vtkOutputWindow* previous = vtkOutputWindow::GetInstance();
  previous->Register(nullptr);
  vtkOutputWindow::SetInstance(errors);

  SampleSet short4;
  Fill(short4, Scattered(4, 2u));
  auto notSetUp = vtkSmartPointer<vtkFullMatrixSolver>::Take(vtkFullMatrixSolver::New());
  const int withoutSetUp = notSetUp->ComputeSplineCoeff(short4.Points, short4.Values);
  auto failedSetUp = vtkSmartPointer<vtkFullMatrixSolver>::Take(vtkFullMatrixSolver::New());
  try
  {
    failedSetUp->AllocateSystem(1 << 24);
  }
  catch (const char*)
  {
  }
  const int afterFailedSetUp = failedSetUp->ComputeSplineCoeff(short4.Points, short4.Values);
  auto solver = MakeSolver(5);
  const int shortSet = solver->ComputeSplineCoeff(short4.Points, short4.Values);
  const std::string text = errors->GetOutput();

  vtkOutputWindow::SetInstance(previous);
  previous->UnRegister(nullptr);

  EXPECT_NE(0, withoutSetUp);
  EXPECT_NE(0, afterFailedSetUp);
  EXPECT_NE(0, shortSet);
  EXPECT_NE(std::string::npos, text.find("not set up"));
  EXPECT_NE(std::string::npos, text.find("fewer than the 5 points"));
  for (int k = 0; k < 9 * 9 * 2 + 18; ++k)
  {
    ASSERT_EQ(0.0f, solver->GetMatrixBuffer()[k]) << k;
  }
}
}
