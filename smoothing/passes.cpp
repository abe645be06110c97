#include "smoothing/passes.h"

#include "smoothing/neighbour_search.h"
#include "smoothing/normals.h"
#include "smoothing/pass_normals.h"
#include "smoothing/pass_stages.h"
#include "smoothing/pass_timer.h"
#include "smoothing/relocation_steps.h"
#include "smoothing/vertex_threads.h"

#include "vtkCellArray.h"
#include "vtkPointData.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

vtkSmartPointer<vtkPolyDataNormals> ComputePassNormals(vtkPolyData* workingMesh)
{
  auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  normals->SetInputData(workingMesh);
  ConfigureNormalsFilter(normals);
  normals->Update();
  return normals;
}

vtkSmartPointer<vtkPointLocator> BuildPassLocator(vtkPolyData* inputMesh)
{
  auto searched = vtkSmartPointer<vtkPolyData>::New();
  searched->SetPoints(inputMesh->GetPoints());
  auto locator = vtkSmartPointer<vtkPointLocator>::New();
  locator->SetDataSet(searched);
  locator->BuildLocator();
  return locator;
}

void RelocateAllVertices(RelocationWorkspace& workspace, vtkPolyData* workingMesh,
  vtkDataArray* normals, vtkPointLocator* locator, vtkPoints* newPoints)
{
  const vtkIdType count = workingMesh->GetNumberOfPoints();
  for (vtkIdType i = 0; i < count; ++i)
  {
    RelocateVertex(workspace, i, workingMesh, normals, locator, newPoints);
  }
}

namespace
{
// Vertices a thread takes from the shared counter at a time.
constexpr vtkIdType BlockVertices = 64;

// Vertices between two progress reports of the one-thread loop; blocks
// between two reports of the calling thread in the threaded loop.
constexpr vtkIdType ProgressVertices = 4096;
constexpr int ProgressBlocks = 16;
static_assert(ProgressVertices % RelocationBatchSize == 0, "progress lands on batch ends");

// What one thread of the vertex loop owns for the whole run: a workspace for
// each vertex of a batch.
struct VertexWorker
{
  int LaneCount = 1; // vertices relocated together
  RelocationWorkspace Workspaces[RelocationBatchSize];
  RelocationWorkspace* Lanes[RelocationBatchSize];
  NeighbourScratch Scratch;
};

// The vertex loop's shared state for one pass.
struct PassLoop
{
  vtkPolyData* Working;
  vtkDataArray* Normals;
  NeighbourSearch* Search;
  float* Moved;           // three floats a vertex
  unsigned char* Outcome; // one a vertex, threaded loop only
  vtkIdType Count;
  std::atomic<vtkIdType> Next{ 0 };
  std::atomic<vtkIdType> Done{ 0 };
};

// How the threaded loop left a vertex.
enum VertexOutcome : unsigned char
{
  Relocated = 0,
  RelocatedSingular = 1,
  NeedsLocator = 2, // relocated after the threads, on the calling thread
};

// Relocates the count vertices of vertices[] together, their neighbours
// already in the worker's lanes.
void RelocateBatch(
  VertexWorker& worker, PassLoop& loop, const vtkIdType* vertices, int count, bool* singular)
{
  float* moved[RelocationBatchSize];
  for (int l = 0; l < count; ++l)
  {
    moved[l] = loop.Moved + 3 * vertices[l];
  }
  RelocateTogether(worker.Lanes, vertices, count, loop.Working, loop.Normals, moved, singular);
}

void SingleThreadLoop(VertexWorker& worker, PassLoop& loop, int pass, PassObserver& observer)
{
  for (vtkIdType begin = 0; begin < loop.Count; begin += worker.LaneCount)
  {
    const int count = static_cast<int>(std::min<vtkIdType>(worker.LaneCount, loop.Count - begin));
    vtkIdType vertices[RelocationBatchSize];
    for (int l = 0; l < count; ++l)
    {
      vertices[l] = begin + l;
      double query[3];
      QueryPointOf(loop.Working, vertices[l], query);
      loop.Search->FindClosestNPoints(query, worker.Lanes[l]->Ids, worker.Scratch);
    }
    bool singular[RelocationBatchSize];
    RelocateBatch(worker, loop, vertices, count, singular);
    // Batches start at multiples of their size, which divides ProgressVertices.
    if ((begin + count) % ProgressVertices == 0)
    {
      observer.PassProgress(pass, begin + count, loop.Count);
    }
  }
}

// The threads' part of a block of vertices, in batches: those whose neighbours
// only the locator can give are left for the calling thread, so that the
// locator (and what it allocates) stays on one thread.
void RelocateBlockOnGrid(
  VertexWorker& worker, PassLoop& loop, vtkIdType begin, vtkIdType end, unsigned char* outcomes)
{
  vtkIdType vertices[RelocationBatchSize];
  int count = 0;
  auto relocate = [&]()
  {
    bool singular[RelocationBatchSize];
    RelocateBatch(worker, loop, vertices, count, singular);
    for (int l = 0; l < count; ++l)
    {
      outcomes[vertices[l] - begin] = singular[l] ? RelocatedSingular : Relocated;
    }
    count = 0;
  };
  for (vtkIdType i = begin; i < end; ++i)
  {
    double query[3];
    QueryPointOf(loop.Working, i, query);
    if (!loop.Search->FindOnGrid(query, worker.Lanes[count]->Ids, worker.Scratch))
    {
      outcomes[i - begin] = NeedsLocator;
      continue;
    }
    vertices[count++] = i;
    if (count == worker.LaneCount)
    {
      relocate();
    }
  }
  if (count > 0)
  {
    relocate();
  }
}

// Takes blocks of vertices until none are left; the calling thread (thread 0)
// reports progress now and then.
void TakeBlocks(VertexWorker& worker, PassLoop& loop, int thread, int pass, PassObserver& observer)
{
  int blocks = 0;
  for (;;)
  {
    const vtkIdType begin = loop.Next.fetch_add(BlockVertices, std::memory_order_relaxed);
    if (begin >= loop.Count)
    {
      return;
    }
    // The block's outcomes are stored at once, not a byte at a time into
    // cache lines that neighbouring blocks on other threads write too.
    const vtkIdType end = std::min(begin + BlockVertices, loop.Count);
    unsigned char outcomes[BlockVertices];
    RelocateBlockOnGrid(worker, loop, begin, end, outcomes);
    std::copy(outcomes, outcomes + (end - begin), loop.Outcome + begin);
    const vtkIdType done =
      loop.Done.fetch_add(end - begin, std::memory_order_relaxed) + end - begin;
    if (thread == 0 && ++blocks % ProgressBlocks == 0)
    {
      observer.PassProgress(pass, done, loop.Count);
    }
  }
}

// The threaded loop, then the vertices left for the locator; the solvers'
// singular-matrix lines follow in vertex order, as the one-thread loop
// prints them.
void ThreadedLoop(std::vector<std::unique_ptr<VertexWorker>>& workers, PassLoop& loop, int pass,
  PassObserver& observer)
{
  RunOnThreads(static_cast<int>(workers.size()),
    [&](int t) { TakeBlocks(*workers[t], loop, t, pass, observer); });
  VertexWorker& caller = *workers[0];
  for (vtkIdType i = 0; i < loop.Count; ++i)
  {
    if (loop.Outcome[i] == NeedsLocator)
    {
      double query[3];
      QueryPointOf(loop.Working, i, query);
      loop.Search->FindWithLocator(query, caller.Lanes[0]->Ids);
      const bool singular = RelocateAmongNeighbours(
        *caller.Lanes[0], i, loop.Working, loop.Normals, loop.Moved + 3 * i);
      loop.Outcome[i] = singular ? RelocatedSingular : Relocated;
    }
  }
  for (vtkIdType i = 0; i < loop.Count; ++i)
  {
    if (loop.Outcome[i] == RelocatedSingular)
    {
      vtkFullMatrixSolver::PrintSingularLine();
    }
  }
}

// One worker per thread, each created on its own thread; the solvers of a
// threaded loop leave their singular-matrix lines to it.
std::vector<std::unique_ptr<VertexWorker>> CreateWorkers(
  int threads, int n, const NeighbourSearch& search)
{
  std::vector<std::unique_ptr<VertexWorker>> workers(static_cast<std::size_t>(threads));
  RunOnThreads(threads,
    [&](int t)
    {
      auto worker = std::make_unique<VertexWorker>();
      worker->LaneCount = RelocationLanesFor(n);
      for (int l = 0; l < worker->LaneCount; ++l)
      {
        worker->Workspaces[l] = CreateRelocationWorkspace(n);
        worker->Workspaces[l].Solver->SetPrintSingular(threads == 1);
        worker->Lanes[l] = &worker->Workspaces[l];
      }
      search.PrepareScratch(worker->Scratch);
      workers[t] = std::move(worker);
    });
  return workers;
}
}

vtkSmartPointer<vtkPolyData> RunPassesWhereItLies(
  vtkPolyData* inputMesh, int n, int iterations, PassObserver& observer, int threads)
{
  const vtkIdType pointCount = inputMesh->GetNumberOfPoints();
  const int threadCount = ThreadsForRun(threads, pointCount, n);
  NeighbourSearch search(inputMesh, n + 1);
  PassNormals passNormals(inputMesh);
  std::vector<std::unique_ptr<VertexWorker>> workers = CreateWorkers(threadCount, n, search);
  std::vector<unsigned char> outcome(threadCount > 1 ? static_cast<std::size_t>(pointCount) : 0);
  auto workingMesh = vtkSmartPointer<vtkPolyData>::New();
  workingMesh->ShallowCopy(inputMesh);
  observer.CalculationsStarted();

  vtkSmartPointer<vtkPolyData> resultMesh;
  for (int pass = 0; pass < iterations; ++pass)
  {
    auto newPoints = vtkSmartPointer<vtkPoints>::New();
    newPoints->SetDataTypeToFloat();
    newPoints->SetNumberOfPoints(pointCount);
    vtkSmartPointer<vtkDataArray> normals = passNormals.Compute(workingMesh, threadCount);

    PassLoop loop;
    loop.Working = workingMesh;
    loop.Normals = normals;
    loop.Search = &search;
    loop.Moved = static_cast<vtkFloatArray*>(newPoints->GetData())->GetPointer(0);
    loop.Outcome = outcome.data();
    loop.Count = pointCount;

    StartPassTimer();
    if (threadCount == 1)
    {
      SingleThreadLoop(*workers[0], loop, pass, observer);
    }
    else
    {
      ThreadedLoop(workers, loop, pass, observer);
    }
    observer.PassFinished(pass, PassTimerSeconds());

    auto newMesh = vtkSmartPointer<vtkPolyData>::New();
    newMesh->SetPoints(newPoints);
    newMesh->SetPolys(inputMesh->GetPolys());
    workingMesh->ShallowCopy(newMesh);
    resultMesh = newMesh;
  }
  return resultMesh;
}

vtkSmartPointer<vtkPolyData> RunSmoothingPasses(
  vtkPolyData* inputMesh, int n, int iterations, PassObserver& observer, int threads)
{
  const ModelPlacement placement = PlaceModel(inputMesh);
  if (!placement.Moved)
  {
    return RunPassesWhereItLies(inputMesh, n, iterations, observer, threads);
  }
  observer.ModelPlaced(placement);
  vtkSmartPointer<vtkPolyData> placed = PlacedCopy(inputMesh, placement);
  return MovedBack(RunPassesWhereItLies(placed, n, iterations, observer, threads), placement);
}
