// Speed of the spline solver: the reference and the production LU solve side
// by side, the assembly alone and the whole fit (assembly and solve), for the
// system orders of N = 0, 12, 20, 40 and 100 neighbours (m = N + 16).
//
// Every solve starts from a fresh copy of the same assembled system, the copy
// (m^2 floats) timed with it. The counter MulAdd/s counts m^3/3 per solve.
// SolveLU runs its AVX2 variant where the processor has AVX2; SolveLUPortable
// is the SSE2 variant every x86-64 processor runs.
#include "solver/solve_lu.h"
#include "solver/solve_lu_paths.h"
#include "solver/vtkFullMatrixSolver.h"

#include <benchmark/benchmark.h>

#include "vtkFloatArray.h"
#include "vtkNew.h"
#include "vtkPoints.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// A sample set like a vertex's neighbourhood in its normal frame: points
// scattered about the origin, values a smooth height with some noise.
void MakeSampleSet(int n, vtkPoints* points, vtkFloatArray* values)
{
  std::mt19937 engine(12345u);
  std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(n);
  values->SetNumberOfTuples(n);
  for (int k = 0; k < n; ++k)
  {
    const float x = coordinate(engine);
    const float y = coordinate(engine);
    const float z = 0.2f * coordinate(engine);
    points->SetPoint(k, x, y, z);
    values->SetValue(k, 0.1f * (x * x + y * y) + 0.01f * coordinate(engine));
  }
}

// A solver sized for m unknowns with a sample set of m - 4 points to fit.
struct SampledSolver
{
  explicit SampledSolver(int m)
  {
    MakeSampleSet(m - 4, this->Points, this->Values);
    this->Solver->AllocateSystem(m - 4);
  }
  vtkNew<vtkPoints> Points;
  vtkNew<vtkFloatArray> Values;
  vtkNew<vtkFullMatrixSolver> Solver;
};

struct System
{
  std::vector<float> A;
  std::vector<float> B;
};

System AssembledSystem(int m)
{
  SampledSolver sampled(m);
  sampled.Solver->AssembleSystem(sampled.Points, sampled.Values);
  const float* buffer = sampled.Solver->GetMatrixBuffer();
  const float* rhs = buffer + vtkFullMatrixSolver::GetRightHandSideOffset(m);
  return { std::vector<float>(buffer, buffer + m * m), std::vector<float>(rhs, rhs + m) };
}

void SetCounters(benchmark::State& state, int m)
{
  const double mulAdds = static_cast<double>(m) * m * m / 3.0;
  state.counters["MulAdd/s"] =
    benchmark::Counter(mulAdds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["m"] = m;
}

template <int (*Solve)(float*, float*, int, float*)>
void BM_SolveLU(benchmark::State& state)
{
  const int m = static_cast<int>(state.range(0));
  const System system = AssembledSystem(m);
  std::vector<float> a(system.A.size());
  std::vector<float> b(system.B.size());
  std::vector<float> q0(m);
  for (auto _ : state)
  {
    std::copy(system.A.begin(), system.A.end(), a.begin());
    std::copy(system.B.begin(), system.B.end(), b.begin());
    const int result = Solve(a.data(), b.data(), m, q0.data());
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  SetCounters(state, m);
}

// Four copies of the system solved together by SolveLUBatch; the time and the
// counter are per system, to set beside BM_SolveLU's.
void BM_SolveLUBatch(benchmark::State& state)
{
  constexpr int Count = 4;
  const int m = static_cast<int>(state.range(0));
  const System system = AssembledSystem(m);
  std::vector<std::vector<float>> a(Count, std::vector<float>(system.A.size()));
  std::vector<std::vector<float>> b(Count, std::vector<float>(system.B.size()));
  std::vector<std::vector<float>> q0(Count, std::vector<float>(m));
  float* aPointers[Count];
  float* bPointers[Count];
  float* qPointers[Count];
  for (int s = 0; s < Count; ++s)
  {
    aPointers[s] = a[s].data();
    bPointers[s] = b[s].data();
    qPointers[s] = q0[s].data();
  }
  int results[Count];
  for (auto _ : state)
  {
    for (int s = 0; s < Count; ++s)
    {
      std::copy(system.A.begin(), system.A.end(), a[s].begin());
      std::copy(system.B.begin(), system.B.end(), b[s].begin());
    }
    SolveLUBatch(aPointers, bPointers, Count, m, qPointers, results);
    benchmark::DoNotOptimize(results);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Count);
  const double mulAdds = static_cast<double>(m) * m * m / 3.0 * Count;
  state.counters["MulAdd/s"] =
    benchmark::Counter(mulAdds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns/system"] = benchmark::Counter(static_cast<double>(Count) * 1e-9,
    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["m"] = m;
}

void BM_ComputeSplineCoeff(benchmark::State& state)
{
  const int m = static_cast<int>(state.range(0));
  SampledSolver sampled(m);
  for (auto _ : state)
  {
    const int result = sampled.Solver->ComputeSplineCoeff(sampled.Points, sampled.Values);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  SetCounters(state, m);
}

void BM_AssembleSystem(benchmark::State& state)
{
  const int m = static_cast<int>(state.range(0));
  SampledSolver sampled(m);
  for (auto _ : state)
  {
    const bool assembled = sampled.Solver->AssembleSystem(sampled.Points, sampled.Values);
    benchmark::DoNotOptimize(assembled);
    benchmark::ClobberMemory();
  }
  state.counters["m"] = m;
}

void Orders(benchmark::internal::Benchmark* b)
{
  for (int m : { 16, 28, 36, 56, 116 })
  {
    b->Arg(m);
  }
}
}

BENCHMARK_TEMPLATE(BM_SolveLU, SolveLUReference)->Name("SolveLUReference")->Apply(Orders);
BENCHMARK_TEMPLATE(BM_SolveLU, SolveLU)->Name("SolveLU")->Apply(Orders);
BENCHMARK_TEMPLATE(BM_SolveLU, SolveLUPortable)->Name("SolveLUPortable")->Apply(Orders);
BENCHMARK(BM_SolveLUBatch)->Name("SolveLUBatch")->Apply(Orders);
BENCHMARK(BM_AssembleSystem)->Name("AssembleSystem")->Apply(Orders);
BENCHMARK(BM_ComputeSplineCoeff)->Name("ComputeSplineCoeff")->Apply(Orders);

BENCHMARK_MAIN();
