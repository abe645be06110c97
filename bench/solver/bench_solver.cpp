// Speed of the spline solver: the reference and the production LU solve side
// by side, the assembly alone and the whole fit (assembly and solve), for the
// system orders of N = 0, 10, 20, 40 and 100 neighbours (m = N + 16).
//
// Every solve starts from a fresh copy of its assembled system, the copy (m^2
// floats) timed with it. The counter MulAdd/s counts m^3/3 per solve. The
// assembly and the whole fit take two sample sets in turn that share their
// first 12 points, as the relocation's sets share their anchors.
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
void MakeSampleSet(int n, vtkPoints* points, vtkFloatArray* values, unsigned seed = 12345u)
{
  std::mt19937 engine(seed);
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
  explicit SampledSolver(int m, unsigned seed = 12345u)
  {
    MakeSampleSet(m - 4, this->Points, this->Values, seed);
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

System AssembledSystem(int m, unsigned seed = 12345u)
{
  SampledSolver sampled(m, seed);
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

// Count systems of order m (range 1), each of its own sample set, solved
// together by Batch (SolveLUBatch, or SolveLUBatchSolutions as the fit runs
// it); the time and the counter are per system, to set beside BM_SolveLU's.
template <void (*Batch)(float* const*, float* const*, int, int, float* const*, int*)>
void BM_SolveLUBatch(benchmark::State& state)
{
  const int m = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  std::vector<System> systems;
  for (int s = 0; s < count; ++s)
  {
    systems.push_back(AssembledSystem(m, 12345u + static_cast<unsigned>(s)));
  }
  std::vector<std::vector<float>> a(count, std::vector<float>(systems[0].A.size()));
  std::vector<std::vector<float>> b(count, std::vector<float>(systems[0].B.size()));
  std::vector<std::vector<float>> q0(count, std::vector<float>(m));
  std::vector<float*> aPointers;
  std::vector<float*> bPointers;
  std::vector<float*> qPointers;
  for (int s = 0; s < count; ++s)
  {
    aPointers.push_back(a[s].data());
    bPointers.push_back(b[s].data());
    qPointers.push_back(q0[s].data());
  }
  std::vector<int> results(count);
  for (auto _ : state)
  {
    for (int s = 0; s < count; ++s)
    {
      std::copy(systems[s].A.begin(), systems[s].A.end(), a[s].begin());
      std::copy(systems[s].B.begin(), systems[s].B.end(), b[s].begin());
    }
    Batch(aPointers.data(), bPointers.data(), count, m, qPointers.data(), results.data());
    benchmark::DoNotOptimize(results.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
  const double mulAdds = static_cast<double>(m) * m * m / 3.0 * count;
  state.counters["MulAdd/s"] =
    benchmark::Counter(mulAdds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns/system"] = benchmark::Counter(static_cast<double>(count) * 1e-9,
    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["m"] = m;
}

// Two sample sets that begin with the same 12 points, as every vertex's set
// begins with the same 12 anchors, and differ after them, taken in turn: no
// run of the fit sees the same set twice in a row.
struct AnchoredSets
{
  explicit AnchoredSets(int m)
  {
    this->Solver->AllocateSystem(m - 4);
    MakeSampleSet(m - 4, this->Points[0], this->Values[0], 12345u);
    MakeSampleSet(m - 4, this->Points[1], this->Values[1], 54321u);
    for (int k = 0; k < 12 && k < m - 4; ++k)
    {
      this->Points[1]->SetPoint(k, this->Points[0]->GetPoint(k));
    }
  }
  vtkNew<vtkPoints> Points[2];
  vtkNew<vtkFloatArray> Values[2];
  vtkNew<vtkFullMatrixSolver> Solver;
};

void BM_ComputeSplineCoeff(benchmark::State& state)
{
  const int m = static_cast<int>(state.range(0));
  AnchoredSets sets(m);
  int set = 0;
  for (auto _ : state)
  {
    const int result = sets.Solver->ComputeSplineCoeff(sets.Points[set], sets.Values[set]);
    set = 1 - set;
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  SetCounters(state, m);
}

void BM_AssembleSystem(benchmark::State& state)
{
  const int m = static_cast<int>(state.range(0));
  AnchoredSets sets(m);
  int set = 0;
  for (auto _ : state)
  {
    const bool assembled = sets.Solver->AssembleSystem(sets.Points[set], sets.Values[set]);
    set = 1 - set;
    benchmark::DoNotOptimize(assembled);
    benchmark::ClobberMemory();
  }
  state.counters["m"] = m;
}

void Orders(benchmark::internal::Benchmark* b)
{
  for (int m : { 16, 26, 36, 56, 116 })
  {
    b->Arg(m);
  }
}

// The orders, each with 4, 8 and 12 systems at once.
void BatchOrders(benchmark::internal::Benchmark* b)
{
  for (int m : { 16, 26, 36, 56, 116 })
  {
    for (int count : { 4, 8, 12 })
    {
      b->Args({ m, count });
    }
  }
  b->ArgNames({ "m", "systems" });
}

// Each lanes variant alone, as the fit runs it (solutions only), 4 to 24
// systems at once; a variant the processor cannot run is skipped.
template <void (*Lanes)(float* const*, float* const*, int, int, float* const*, int*, bool)>
void LanesSolutions(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  Lanes(A, b, count, m, q0, results, false);
}

template <bool (*Has)(), void (*Batch)(float* const*, float* const*, int, int, float* const*, int*)>
void BM_Lanes(benchmark::State& state)
{
  if (!Has())
  {
    state.SkipWithError("the processor cannot run this variant");
    return;
  }
  BM_SolveLUBatch<Batch>(state);
}

void LanesOrders(benchmark::internal::Benchmark* b)
{
  for (int m : { 26, 36, 56 })
  {
    for (int count : { 4, 8, 12, 16, 24 })
    {
      b->Args({ m, count });
    }
  }
  b->ArgNames({ "m", "systems" });
}
}

BENCHMARK_TEMPLATE(BM_Lanes, SolveLUHasAvx2, LanesSolutions<SolveLULanesAvx2>)
  ->Name("SolveLULanesAvx2")
  ->Apply(LanesOrders);
BENCHMARK_TEMPLATE(BM_Lanes, SolveLUHasAvx512, LanesSolutions<SolveLULanesAvx512>)
  ->Name("SolveLULanesAvx512")
  ->Apply(LanesOrders);
BENCHMARK_TEMPLATE(BM_SolveLU, SolveLUReference)->Name("SolveLUReference")->Apply(Orders);
BENCHMARK_TEMPLATE(BM_SolveLU, SolveLU)->Name("SolveLU")->Apply(Orders);
BENCHMARK_TEMPLATE(BM_SolveLU, SolveLUPortable)->Name("SolveLUPortable")->Apply(Orders);
BENCHMARK_TEMPLATE(BM_SolveLUBatch, SolveLUBatch)->Name("SolveLUBatch")->Apply(BatchOrders);
BENCHMARK_TEMPLATE(BM_SolveLUBatch, SolveLUBatchSolutions)
  ->Name("SolveLUBatchSolutions")
  ->Apply(BatchOrders);
BENCHMARK(BM_AssembleSystem)->Name("AssembleSystem")->Apply(Orders);
BENCHMARK(BM_ComputeSplineCoeff)->Name("ComputeSplineCoeff")->Apply(Orders);

BENCHMARK_MAIN();
