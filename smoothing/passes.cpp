#include "smoothing/passes.h"

#include "smoothing/float_model.h"
#include "smoothing/neighbour_search.h"
#include "smoothing/normals.h"
#include "smoothing/pass_normals.h"
#include "smoothing/pass_stages.h"
#include "smoothing/pass_timer.h"
#include "smoothing/relocation.h"
#include "smoothing/relocation_steps.h"
#include "smoothing/vertex_threads.h"
#include "smoothing/vertex_workers.h"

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

namespace
{
// Vertices a thread takes from the shared counter at a time.
constexpr vtkIdType BlockVertices = 64;

// Vertices between two progress reports: of the one-thread loop's, and of all
// threads' in the threaded loop, whose calling thread reports once a block of
// its own ends past the next mark.
constexpr vtkIdType ProgressVertices = 4096;

// The vertex loop's shared state for one pass.
struct PassLoop
{
  vtkPolyData* Working;
  vtkDataArray* Normals;
  NeighbourSearch* Search;
  float* Moved;           // three floats a vertex
  unsigned char* Outcome; // one a vertex, threaded loop only
  vtkIdType Count;
  bool CheckFits;
  std::atomic<vtkIdType> Next{ 0 };
  std::atomic<vtkIdType> Done{ 0 };
  std::atomic<bool> Stopped{ false }; // the observer asked to stop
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
  RelocateTogether(worker.Lanes, vertices, count, loop.Working, loop.Normals, moved, singular,
    loop.CheckFits ? &worker.Fits : nullptr);
}

// Whether the loop is to end early: the observer is asked now and then.
bool StopNow(PassLoop& loop, PassObserver& observer)
{
  if (!loop.Stopped.load(std::memory_order_relaxed) && observer.StopRequested())
  {
    loop.Stopped.store(true, std::memory_order_relaxed);
  }
  return loop.Stopped.load(std::memory_order_relaxed);
}

// @return false when the observer asked to stop
bool SingleThreadLoop(VertexWorker& worker, PassLoop& loop, int pass, PassObserver& observer)
{
  for (vtkIdType begin = 0; begin < loop.Count;)
  {
    // A batch ends at the next progress mark at the latest, so that progress
    // is reported at the same counts whatever the batch size.
    const vtkIdType mark = (begin / ProgressVertices + 1) * ProgressVertices;
    const int count =
      static_cast<int>(std::min<vtkIdType>(worker.LaneCount, std::min(mark, loop.Count) - begin));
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
    for (int l = 0; l < count; ++l)
    {
      if (singular[l])
      {
        observer.SingularFit(pass, vertices[l]);
      }
    }
    begin += count;
    if (begin % ProgressVertices == 0)
    {
      observer.PassProgress(pass, begin, loop.Count);
      if (StopNow(loop, observer))
      {
        return false;
      }
    }
  }
  return true;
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
// reports progress now and then, and asks the observer whether to stop after
// each of its blocks.
void TakeBlocks(VertexWorker& worker, PassLoop& loop, int thread, int pass, PassObserver& observer)
{
  vtkIdType nextReport = ProgressVertices;
  for (;;)
  {
    if (loop.Stopped.load(std::memory_order_relaxed))
    {
      return;
    }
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
    if (thread == 0)
    {
      if (done >= nextReport)
      {
        observer.PassProgress(pass, done, loop.Count);
        nextReport = (done / ProgressVertices + 1) * ProgressVertices;
      }
      StopNow(loop, observer);
    }
  }
}

// The threaded loop, then the vertices left for the locator; the singular
// fits are told in vertex order, as the one-thread loop tells them.
// @return false when the observer asked to stop
bool ThreadedLoop(std::vector<std::unique_ptr<VertexWorker>>& workers, PassLoop& loop, int pass,
  PassObserver& observer)
{
  RunOnThreads(static_cast<int>(workers.size()),
    [&](int t) { TakeBlocks(*workers[t], loop, t, pass, observer); });
  VertexWorker& caller = *workers[0];
  for (vtkIdType i = 0; i < loop.Count; ++i)
  {
    if (loop.Stopped.load(std::memory_order_relaxed) ||
      (i % ProgressVertices == 0 && StopNow(loop, observer)))
    {
      return false;
    }
    if (loop.Outcome[i] == NeedsLocator)
    {
      double query[3];
      QueryPointOf(loop.Working, i, query);
      loop.Search->FindWithLocator(query, caller.Lanes[0]->Ids);
      const bool singular = RelocateAmongNeighbours(*caller.Lanes[0], i, loop.Working, loop.Normals,
        loop.Moved + 3 * i, loop.CheckFits ? &caller.Fits : nullptr);
      loop.Outcome[i] = singular ? RelocatedSingular : Relocated;
    }
  }
  for (vtkIdType i = 0; i < loop.Count; ++i)
  {
    if (loop.Outcome[i] == RelocatedSingular)
    {
      observer.SingularFit(pass, i);
    }
  }
  return true;
}

}

namespace
{
// The passes over inputMesh where it lies, whatever its reach; null when the
// observer asked to stop. The failed-fit check's jumps are told times
// jumpScale (back in the model's coordinates for a placed copy).
vtkSmartPointer<vtkPolyData> RunPassesWhereItLies(vtkPolyData* inputMesh, int n, int iterations,
  PassObserver& observer, int threads, bool checkFits, double jumpScale)
{
  const vtkIdType pointCount = inputMesh->GetNumberOfPoints();
  const int threadCount = ThreadsForRun(threads, pointCount, n);
  // VTK's locator (one thread, about 30 bytes a point) is built only once a
  // vertex needs it: a tie the grid cannot order as it does, or a query far
  // from the points. Most runs have none.
  NeighbourSearch search(inputMesh, n + 1, false, threadCount);
  PassNormals passNormals(inputMesh, threadCount);
  if (observer.StopRequested())
  {
    return nullptr;
  }
  std::vector<std::unique_ptr<VertexWorker>> workers =
    CreateVertexWorkers<VertexWorker>(threadCount, n, search);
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
    if (observer.StopRequested())
    {
      return nullptr;
    }

    PassLoop loop;
    loop.Working = workingMesh;
    loop.Normals = normals;
    loop.Search = &search;
    loop.Moved = static_cast<vtkFloatArray*>(newPoints->GetData())->GetPointer(0);
    loop.Outcome = outcome.data();
    loop.Count = pointCount;
    loop.CheckFits = checkFits;

    StartPassTimer();
    const bool finished = threadCount == 1 ? SingleThreadLoop(*workers[0], loop, pass, observer)
                                           : ThreadedLoop(workers, loop, pass, observer);
    if (!finished)
    {
      return nullptr;
    }
    const float seconds = PassTimerSeconds();
    const FitCheckTally fits = TakeFitTallies(workers);
    if (fits.Kept > 0)
    {
      FitCheckTally told = fits;
      told.LargestJump *= jumpScale;
      observer.FitsKept(pass, told);
    }
    observer.PassFinished(pass, seconds);

    auto newMesh = vtkSmartPointer<vtkPolyData>::New();
    newMesh->SetPoints(newPoints);
    newMesh->SetPolys(inputMesh->GetPolys());
    workingMesh->ShallowCopy(newMesh);
    resultMesh = newMesh;
  }
  return resultMesh;
}
}

vtkSmartPointer<vtkPolyData> RunSmoothingPasses(
  vtkPolyData* model, const SmoothingSettings& settings, PassObserver& observer)
{
  observer.SetUpStarted();
  const vtkSmartPointer<vtkPolyData> floatModel = WithFloatPoints(model);
  vtkPolyData* inputMesh = floatModel;
  const int n = settings.Neighbours;
  const int iterations = settings.Passes;
  const int threads = ThreadsForRun(settings.Threads, inputMesh->GetNumberOfPoints(), n);
  const ModelPlacement placement =
    settings.PlaceModel ? PlaceModel(inputMesh, threads) : ModelPlacement();
  const bool checkFits = settings.CheckFits;
  if (!placement.Moved)
  {
    return RunPassesWhereItLies(inputMesh, n, iterations, observer, threads, checkFits, 1.0);
  }
  observer.ModelPlaced(placement);
  vtkSmartPointer<vtkPolyData> smoothed =
    RunPassesWhereItLies(PlacedCopy(inputMesh, placement, threads), n, iterations, observer,
      threads, checkFits, 1.0 / static_cast<double>(placement.Factor));
  return smoothed ? MovedBack(smoothed, placement, threads) : nullptr;
}

void PassObserver::SingularFit(int pass, vtkIdType vertex)
{
  (void)pass;
  (void)vertex;
  vtkFullMatrixSolver::PrintSingularLine();
}
