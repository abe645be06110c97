// Speed of a smoothing pass on noisy unit spheres, whole and stage by stage.
//
// BM_Pass runs one complete pass (normals, locator, every vertex relocated)
// and reports vertices per second. BM_PassStages runs the relocation's stages
// one by one over the same vertices, timing each, and reports the share of
// each stage in the vertex loop: the locator query, the two transforms, the
// sample fill, the system assembly, the LU solve and the evaluation. The LU is
// timed on a copy of the assembled system so that assembly and solve can be
// told apart; the copy itself is not counted.
#include "pass.h"
#include "relocation_steps.h"

#include "noisy_sphere.h"
#include "solve_lu.h"

#include "vtkPointData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace
{
vtkPolyData* Sphere(int resolution)
{
  static std::map<int, vtkSmartPointer<vtkPolyData>> spheres;
  auto& sphere = spheres[resolution];
  if (!sphere)
  {
    sphere = MakeNoisySphere(resolution, 0.01, 42);
  }
  return sphere;
}

vtkSmartPointer<vtkPoints> PassPoints(vtkIdType count)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->Allocate(count, 1000);
  return points;
}

void BM_Pass(benchmark::State& state)
{
  vtkPolyData* input = Sphere(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(state.range(1));
  RelocationWorkspace workspace = CreateRelocationWorkspace(n);
  vtkNew<vtkPolyData> working;
  working->ShallowCopy(input);
  const vtkIdType count = input->GetNumberOfPoints();

  for (auto _ : state)
  {
    vtkSmartPointer<vtkPoints> newPoints = PassPoints(count);
    vtkSmartPointer<vtkPolyDataNormals> normals = ComputePassNormals(working);
    vtkSmartPointer<vtkPointLocator> locator = BuildPassLocator(input);
    RelocateAllVertices(workspace, working, normals->GetOutput()->GetPointData()->GetNormals(),
      locator, newPoints);
    benchmark::DoNotOptimize(newPoints->GetPoint(count - 1));
  }
  state.counters["vertices"] = static_cast<double>(count);
  state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
    benchmark::Counter::kIsRate);
}

enum Stage
{
  Query,
  Forward,
  Samples,
  Assembly,
  LU,
  Evaluation,
  Inverse,
  StageCount
};

const char* const StageNames[StageCount] = { "query%", "forward%", "samples%", "assembly%", "lu%",
  "evaluation%", "inverse%" };

void BM_PassStages(benchmark::State& state)
{
  using Clock = std::chrono::steady_clock;
  vtkPolyData* input = Sphere(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(state.range(1));
  RelocationWorkspace workspace = CreateRelocationWorkspace(n);
  vtkNew<vtkPolyData> working;
  working->ShallowCopy(input);
  const vtkIdType count = input->GetNumberOfPoints();
  const int m = workspace.Solver->GetSize();
  std::vector<float> matrix(static_cast<size_t>(m) * m);
  std::vector<float> rhs(m);
  std::vector<float> work(m);

  double seconds[StageCount] = {};
  double setupSeconds = 0.0;
  for (auto _ : state)
  {
    const auto passStart = Clock::now();
    vtkSmartPointer<vtkPoints> newPoints = PassPoints(count);
    vtkSmartPointer<vtkPolyDataNormals> normalsFilter = ComputePassNormals(working);
    vtkSmartPointer<vtkPointLocator> locator = BuildPassLocator(input);
    vtkDataArray* normals = normalsFilter->GetOutput()->GetPointData()->GetNormals();
    setupSeconds += std::chrono::duration<double>(Clock::now() - passStart).count();

    for (vtkIdType i = 0; i < count; ++i)
    {
      Clock::time_point t[StageCount + 1];
      t[0] = Clock::now();
      QueryNeighbours(workspace, i, working, locator);
      t[1] = Clock::now();
      double normal[3];
      normals->GetTuple(i, normal);
      NormalFrame frame = FrameOfNormal(normal);
      TurnNeighbourhood(workspace, working, frame);
      t[2] = Clock::now();
      FillNeighbourSamples(workspace);
      t[3] = Clock::now();
      workspace.Solver->AssembleSystem(workspace.SamplePoints, workspace.SampleValues);
      t[4] = Clock::now();

      const float* system = workspace.Solver->GetMatrixBuffer();
      std::memcpy(matrix.data(), system, matrix.size() * sizeof(float));
      std::memcpy(rhs.data(), system + static_cast<size_t>(2) * m * m, rhs.size() * sizeof(float));
      const auto luStart = Clock::now();
      const bool singular = SolveLU(matrix.data(), rhs.data(), m, work.data()) != 0;
      t[5] = Clock::now();
      std::memcpy(workspace.Solver->GetSplineCoeff(), rhs.data(), rhs.size() * sizeof(float));

      const auto evaluationStart = Clock::now();
      const float h = singular ? frame.Z0 : EvaluateHeight(workspace, frame);
      workspace.Ids->Reset();
      t[6] = Clock::now();
      TurnBackAndAppend(workspace, frame, h, newPoints);
      t[7] = Clock::now();

      for (int s = 0; s < StageCount; ++s)
      {
        const auto from = s == LU ? luStart : s == Evaluation ? evaluationStart : t[s];
        seconds[s] += std::chrono::duration<double>(t[s + 1] - from).count();
      }
    }
    benchmark::DoNotOptimize(newPoints->GetPoint(count - 1));
  }

  double loopSeconds = 0.0;
  for (double s : seconds)
  {
    loopSeconds += s;
  }
  for (int s = 0; s < StageCount; ++s)
  {
    state.counters[StageNames[s]] = 100.0 * seconds[s] / loopSeconds;
  }
  state.counters["normals+locator%"] = 100.0 * setupSeconds / (setupSeconds + loopSeconds);
  state.counters["us/vertex"] =
    1e6 * loopSeconds / (static_cast<double>(count) * static_cast<double>(state.iterations()));
}

// Resolutions 100 and 320: 9,802 and 101,762 vertices.
void Sizes(benchmark::internal::Benchmark* b)
{
  for (int resolution : { 100, 320 })
  {
    for (int n : { 10, 20, 40 })
    {
      b->Args({ resolution, n });
    }
  }
  b->ArgNames({ "resolution", "N" })->Unit(benchmark::kMillisecond);
}
}

BENCHMARK(BM_Pass)->Apply(Sizes);
BENCHMARK(BM_PassStages)->Apply(Sizes)->Iterations(1);

BENCHMARK_MAIN();
