#include "parallel/process_passes.h"

#include "parallel/share_relocation.h"
#include "parallel/space_partition.h"
#include "smoothing/model_placement.h"
#include "smoothing/neighbour_search.h"
#include "smoothing/pass_normals.h"
#include "smoothing/pass_timer.h"
#include "smoothing/relocation_steps.h"
#include "smoothing/vertex_threads.h"

#include "console/console.h"

#include "vtkFloatArray.h"
#include "vtkIdList.h"
#include "vtkMPI.h"
#include "vtkMPICommunicator.h"
#include "vtkPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <numeric>
#include <string>

namespace
{
enum MessageTag
{
  ShareTag = 24001, // a process's share and its first halo
  PassTag,          // a pass's normals and current positions
  RequestTag,       // a process set up, its halo settled, a wider one asked for, or its failure
  WidenTag,         // the points that widen a halo
  ResultTag,        // a process's new positions and how its vertices were left
  FailureTag,       // the text of a process's failure
  NeverTag,         // waited on by a failed process until the run is ended
};

enum Command : vtkIdType
{
  ReleaseCommand = 0, // no run; or, before a pass, the run stopped
  SmoothCommand = 1,  // a run; or, before a pass, the pass
};

enum RequestStatus
{
  HaloSettled = 0,
  HaloWider = 1,
  ProcessFailed = 2,
};

float* FloatsOf(vtkPoints* points)
{
  return static_cast<vtkFloatArray*>(points->GetData())->GetPointer(0);
}

vtkSmartPointer<vtkPoints> FloatPoints(vtkIdType count)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(count);
  return points;
}

// The float points of mesh: its own array when it holds floats, else a copy
// rounded to float, as the passes read them.
vtkSmartPointer<vtkPoints> FloatPointsOf(vtkPolyData* mesh)
{
  vtkPoints* points = mesh->GetPoints();
  if (vtkFloatArray::FastDownCast(points->GetData()))
  {
    return points;
  }
  auto floats = vtkSmartPointer<vtkPoints>::New();
  floats->SetDataTypeToFloat();
  floats->DeepCopy(points);
  return floats;
}

void SendBox(vtkMultiProcessController* controller, const SpaceBox& box, int to, int tag)
{
  double values[7] = { box.Low[0], box.Low[1], box.Low[2], box.High[0], box.High[1], box.High[2],
    box.Everything ? 1.0 : 0.0 };
  controller->Send(values, 7, to, tag);
}

SpaceBox BoxOf(const double values[7])
{
  SpaceBox box;
  std::copy(values, values + 3, box.Low);
  std::copy(values + 3, values + 6, box.High);
  box.Everything = values[6] != 0.0;
  return box;
}

SpaceBox ReceiveBox(vtkMultiProcessController* controller, int from, int tag)
{
  double values[7];
  controller->Receive(values, 7, from, tag);
  return BoxOf(values);
}

// The bounding box of the points ids.
SpaceBox BoundsOf(const float* points, const std::vector<std::uint32_t>& ids)
{
  SpaceBox box;
  for (std::uint32_t id : ids)
  {
    SpaceBox point;
    for (int a = 0; a < 3; ++a)
    {
      point.Low[a] = point.High[a] = points[3 * id + a];
    }
    box.Take(point);
  }
  return box;
}

// New float points: those of points, then room for count more.
vtkSmartPointer<vtkPoints> Extended(vtkPoints* points, vtkIdType count)
{
  const vtkIdType before = points->GetNumberOfPoints();
  vtkSmartPointer<vtkPoints> extended = FloatPoints(before + count);
  std::copy(FloatsOf(points), FloatsOf(points) + 3 * before, FloatsOf(extended));
  return extended;
}

// A pass's three floats a vertex (normals, positions) go between the
// processes in messages of at most this many vertices, each gathered or
// scattered on its own: the first process holds no second copy of every
// other process's share.
constexpr vtkIdType MessageVertices = 65536;

// Calls each(first, size) for the messages of count vertices in order.
template <typename Each>
void ForMessages(vtkIdType count, const Each& each)
{
  for (vtkIdType first = 0; first < count; first += MessageVertices)
  {
    each(first, std::min(MessageVertices, count - first));
  }
}

// Sends count triples to process to, message by message, triple k written
// into place by fill(k, place).
template <typename Fill>
void SendTriples(vtkMultiProcessController* controller, vtkIdType count, int to, int tag,
  std::vector<float>& buffer, const Fill& fill)
{
  ForMessages(count,
    [&](vtkIdType first, vtkIdType size)
    {
      buffer.resize(3 * static_cast<std::size_t>(size));
      for (vtkIdType k = 0; k < size; ++k)
      {
        fill(first + k, &buffer[3 * k]);
      }
      controller->Send(buffer.data(), 3 * size, to, tag);
    });
}

// SendTriples of the three floats of from for each of ids.
void SendPointsOf(vtkMultiProcessController* controller, const float* from,
  const std::vector<std::uint32_t>& ids, int to, int tag, std::vector<float>& buffer)
{
  SendTriples(controller, static_cast<vtkIdType>(ids.size()), to, tag, buffer,
    [&](vtkIdType k, float* place) { std::copy(from + 3 * ids[k], from + 3 * ids[k] + 3, place); });
}

// Receives what SendTriples sent: count triples, message by message, each
// message's triples handed to take(first, values, size).
template <typename Take>
void ReceiveTriples(vtkMultiProcessController* controller, vtkIdType count, int from, int tag,
  std::vector<float>& buffer, const Take& take)
{
  ForMessages(count,
    [&](vtkIdType first, vtkIdType size)
    {
      buffer.resize(3 * static_cast<std::size_t>(size));
      controller->Receive(buffer.data(), 3 * size, from, tag);
      take(first, buffer.data(), size);
    });
}

// ReceiveTriples straight into to, three floats a vertex.
void ReceiveTriplesInto(
  vtkMultiProcessController* controller, float* to, vtkIdType count, int from, int tag)
{
  ForMessages(count,
    [&](vtkIdType first, vtkIdType size)
    { controller->Receive(to + 3 * first, 3 * size, from, tag); });
}

// Points of the model sampled for the reach of their neighbourhoods.
constexpr vtkIdType ReachSamples = 512;

// The reach that the first halos are given: the distance to the farthest
// point weighed around sampled points of the model, the 90th percentile of
// the samples, with half again for the vertices' moves. A vertex that needs
// more asks for it; this only spares most of them the asking.
double TypicalReach(NeighbourSearch& search)
{
  NeighbourScratch scratch;
  search.PrepareScratch(scratch);
  auto ids = vtkSmartPointer<vtkIdList>::New();
  const vtkIdType count = search.PointTotal();
  const vtkIdType samples = std::min(count, ReachSamples);
  std::vector<double> reaches;
  for (vtkIdType k = 0; k < samples; ++k)
  {
    double query[3];
    search.PointOf(k * count / samples, query);
    if (search.FindOnGrid(query, ids, scratch))
    {
      reaches.push_back(std::sqrt(scratch.Farthest));
    }
  }
  if (reaches.empty())
  {
    return 0.0;
  }
  auto at = reaches.begin() + static_cast<std::ptrdiff_t>(reaches.size() * 9 / 10);
  std::nth_element(reaches.begin(), at, reaches.end());
  return 1.5 * *at;
}

std::string FailureText()
{
  try
  {
    throw;
  }
  catch (const char* message)
  {
    return message;
  }
  catch (const std::exception& error)
  {
    return error.what();
  }
  catch (...)
  {
    return "an unknown failure";
  }
}

// What the first process keeps of another's share: its vertices' and its
// halo's ids in the model, in the order that process holds them, the box it
// holds every point of, and the vertices the first process relocated for it
// in the last pass.
struct PeerShare
{
  std::vector<std::uint32_t> Owned;
  std::vector<std::uint32_t> Halo;
  SpaceBox Held;
  std::vector<vtkIdType> LeftForLocator; // indices into Owned
};

// The first process's side of a run.
class DrivenRun
{
public:
  DrivenRun(vtkMultiProcessController* controller, vtkPolyData* inputMesh, int n, bool checkFits)
    : Controller(controller)
    , InputMesh(inputMesh)
    , N(n)
    , CheckFits(checkFits)
    , PointCount(inputMesh->GetNumberOfPoints())
    , InputPoints(FloatPointsOf(inputMesh))
    , Input(FloatsOf(InputPoints))
  {
  }

  // Splits the model and sends every other process its share with the
  // points of the model within the share's bounds widened by margin.
  void SendShares(double margin)
  {
    const int processes = this->Controller->GetNumberOfProcesses();
    std::vector<std::vector<vtkIdType>> parts =
      SplitBySpace(this->Input, this->PointCount, processes);
    this->Owner.assign(static_cast<std::size_t>(this->PointCount), 0);
    for (int p = 0; p < processes; ++p)
    {
      for (vtkIdType id : parts[p])
      {
        this->Owner[id] = p;
      }
    }
    this->Own = std::move(parts[0]);
    this->Peers.resize(static_cast<std::size_t>(processes));
    std::vector<float> buffer;
    for (int p = 1; p < processes; ++p)
    {
      PeerShare& peer = this->Peers[p];
      peer.Owned.assign(parts[p].begin(), parts[p].end());
      parts[p] = std::vector<vtkIdType>();
      SpaceBox held = BoundsOf(this->Input, peer.Owned);
      for (int a = 0; a < 3 && !held.Empty(); ++a)
      {
        held.Low[a] -= margin;
        held.High[a] += margin;
      }
      this->Widen(p, held, peer.Halo);
      vtkIdType counts[2] = { static_cast<vtkIdType>(peer.Owned.size()),
        static_cast<vtkIdType>(peer.Halo.size()) };
      this->Controller->Send(counts, 2, p, ShareTag);
      SendPointsOf(this->Controller, this->Input, peer.Owned, p, ShareTag, buffer);
      SendPointsOf(this->Controller, this->Input, peer.Halo, p, ShareTag, buffer);
      SendBox(this->Controller, peer.Held, p, ShareTag);
    }
  }

  // Grows process p's held box to take wanted in too and appends to added
  // the points of the model that it then holds and did not before.
  void Widen(int p, const SpaceBox& wanted, std::vector<std::uint32_t>& added)
  {
    PeerShare& peer = this->Peers[p];
    SpaceBox grown = peer.Held;
    grown.Take(wanted);
    for (vtkIdType i = 0; i < this->PointCount; ++i)
    {
      const float* q = this->Input + 3 * i;
      if (this->Owner[i] != p && grown.Holds(q) && !peer.Held.Holds(q))
      {
        added.push_back(static_cast<std::uint32_t>(i));
      }
    }
    peer.Held = grown;
  }

  // The failed-fit check's jumps are told times jumpScale (back in the
  // model's coordinates for a placed copy).
  vtkSmartPointer<vtkPolyData> Passes(
    int iterations, PassObserver& observer, int threads, double jumpScale)
  {
    if (this->PointCount > static_cast<vtkIdType>(UINT32_MAX))
    {
      throw RunError("The model has " + FormatInt(this->PointCount) +
        " points: a run across processes takes at most " + FormatInt(UINT32_MAX));
    }
    const int threadCount = ThreadsForRun(threads, this->PointCount, this->N);
    // The normals set up first, their links let go after it: this process
    // holds the whole model, and the links would be the largest thing beside
    // it. Then the grid on the run's threads; VTK's locator over every point
    // only once a vertex needs it (ties, far queries: most runs have none).
    PassNormals passNormals(this->InputMesh, threadCount, false);
    NeighbourSearch search(this->InputMesh, this->N + 1, false, threadCount);
    this->SendShares(TypicalReach(search));
    std::vector<std::unique_ptr<ShareWorker>> workers =
      CreateVertexWorkers<ShareWorker>(threadCount, this->N, search);
    this->AwaitSetUp();
    std::vector<float> ownMoved(3 * this->Own.size());
    std::vector<unsigned char> ownOutcome(this->Own.size());
    std::vector<unsigned char> outcome(static_cast<std::size_t>(this->PointCount));
    auto workingMesh = vtkSmartPointer<vtkPolyData>::New();
    workingMesh->ShallowCopy(this->InputMesh);
    workingMesh->SetPoints(this->InputPoints);
    observer.CalculationsStarted();

    // The new positions: from the first pass's end on, one array written in
    // place once a pass has read all it needs of the current ones.
    vtkSmartPointer<vtkPoints> positions;
    vtkSmartPointer<vtkPolyData> resultMesh;
    for (int pass = 0; pass < iterations; ++pass)
    {
      vtkSmartPointer<vtkDataArray> normals = passNormals.Compute(workingMesh, threadCount);
      const bool stop = observer.StopRequested();
      this->SendCommand(stop ? ReleaseCommand : SmoothCommand);
      if (stop)
      {
        return nullptr;
      }
      StartPassTimer();
      const float* current = FloatsOf(workingMesh->GetPoints());
      this->SendPass(pass, normals, current);

      ShareLoop loop{ workingMesh, normals, &search, this->Own.data(),
        static_cast<vtkIdType>(this->Own.size()), ownMoved.data(), ownOutcome.data(), nullptr,
        this->N, this->CheckFits };
      const double share = static_cast<double>(std::max<std::size_t>(this->Own.size(), 1));
      RelocateShare(workers, loop,
        [&](vtkIdType done)
        {
          observer.PassProgress(pass,
            static_cast<vtkIdType>(static_cast<double>(done) / share * this->PointCount),
            this->PointCount);
        });
      for (std::size_t k = 0; k < this->Own.size(); ++k)
      {
        outcome[this->Own[k]] = ownOutcome[k];
      }
      this->ServeHalos(current);
      FitCheckTally fits = TakeFitTallies(workers);
      this->ReceiveOutcomes(outcome, fits);

      // The vertices another process's grid could not answer for, on this
      // thread, in vertex order, while every current position is still
      // there: from the grid over every point where it can tell (a query
      // beyond another's grid may lie within this one), else from the
      // locator. Then the singular fits told in vertex order.
      RelocationWorkspace& lane = *workers[0]->Lanes[0];
      std::vector<vtkIdType> located;
      std::vector<float> locatedMoved;
      for (vtkIdType i = 0; i < this->PointCount; ++i)
      {
        if (outcome[i] == ShareNeedsLocator)
        {
          double query[3];
          QueryPointOf(workingMesh, i, query);
          if (!search.FindOnGrid(query, lane.Ids, workers[0]->Scratch))
          {
            search.FindWithLocator(query, lane.Ids);
          }
          float to[3];
          const bool singular = RelocateAmongNeighbours(
            lane, i, workingMesh, normals, to, this->CheckFits ? &fits : nullptr);
          outcome[i] = singular ? ShareRelocatedSingular : ShareRelocated;
          located.push_back(i);
          locatedMoved.insert(locatedMoved.end(), to, to + 3);
        }
      }
      for (vtkIdType i = 0; i < this->PointCount; ++i)
      {
        if (outcome[i] == ShareRelocatedSingular)
        {
          observer.SingularFit(pass, i);
        }
      }

      // The pass's positions, now that none of the current ones is read.
      if (!positions)
      {
        positions = FloatPoints(this->PointCount);
      }
      float* moved = FloatsOf(positions);
      this->ReceivePositions(moved);
      for (std::size_t k = 0; k < this->Own.size(); ++k)
      {
        std::copy(&ownMoved[3 * k], &ownMoved[3 * k] + 3, moved + 3 * this->Own[k]);
      }
      for (std::size_t j = 0; j < located.size(); ++j)
      {
        std::copy(&locatedMoved[3 * j], &locatedMoved[3 * j] + 3, moved + 3 * located[j]);
      }
      const float seconds = PassTimerSeconds();
      if (fits.Kept > 0)
      {
        fits.LargestJump *= jumpScale;
        observer.FitsKept(pass, fits);
      }
      observer.PassFinished(pass, seconds);

      auto newMesh = vtkSmartPointer<vtkPolyData>::New();
      newMesh->SetPoints(positions);
      newMesh->SetPolys(this->InputMesh->GetPolys());
      workingMesh->ShallowCopy(newMesh);
      resultMesh = newMesh;
    }
    return resultMesh;
  }

private:
  void SendCommand(vtkIdType command)
  {
    for (int p = 1; p < static_cast<int>(this->Peers.size()); ++p)
    {
      this->Controller->Send(&command, 1, p, PassTag);
    }
  }

  // Every other process's vertices' normals; after the first pass, where
  // its halo and the vertices relocated here for it now lie.
  void SendPass(int pass, vtkDataArray* normals, const float* current)
  {
    std::vector<float> buffer;
    for (std::size_t p = 1; p < this->Peers.size(); ++p)
    {
      const PeerShare& peer = this->Peers[p];
      const int to = static_cast<int>(p);
      SendTriples(this->Controller, static_cast<vtkIdType>(peer.Owned.size()), to, PassTag, buffer,
        [&](vtkIdType k, float* place)
        {
          double normal[3];
          normals->GetTuple(peer.Owned[k], normal);
          for (int a = 0; a < 3; ++a)
          {
            place[a] = static_cast<float>(normal[a]);
          }
        });
      if (pass > 0)
      {
        SendPointsOf(this->Controller, current, peer.Halo, to, PassTag, buffer);
        SendTriples(this->Controller, static_cast<vtkIdType>(peer.LeftForLocator.size()), to,
          PassTag, buffer,
          [&](vtkIdType k, float* place)
          {
            const float* at = current + 3 * peer.Owned[peer.LeftForLocator[k]];
            std::copy(at, at + 3, place);
          });
      }
    }
  }

  // Ends the run with process p's failure, whose text follows.
  [[noreturn]] void ThrowFailure(int p)
  {
    vtkIdType length = 0;
    this->Controller->Receive(&length, 1, p, FailureTag);
    std::string text(static_cast<std::size_t>(length), ' ');
    if (length > 0)
    {
      this->Controller->Receive(&text[0], length, p, FailureTag);
    }
    throw RunError(
      "rank " + FormatInt(p) + " of " + FormatInt(this->Peers.size()) + " failed: " + text);
  }

  // Waits until every other process has set up its search and its threads'
  // solvers, so that one that could not is known before any pass.
  void AwaitSetUp()
  {
    for (int p = 1; p < static_cast<int>(this->Peers.size()); ++p)
    {
      double status[8] = {};
      this->Controller->Receive(status, 8, p, RequestTag);
      if (static_cast<int>(status[0]) == ProcessFailed)
      {
        this->ThrowFailure(p);
      }
    }
  }

  // Widens the halos asked for until every process has settled its own, or
  // ends the run when one of them failed.
  void ServeHalos(const float* current)
  {
    std::vector<float> buffer;
    for (int p = 1; p < static_cast<int>(this->Peers.size()); ++p)
    {
      for (;;)
      {
        double request[8] = {};
        this->Controller->Receive(request, 8, p, RequestTag);
        const int status = static_cast<int>(request[0]);
        if (status == HaloSettled)
        {
          break;
        }
        if (status == ProcessFailed)
        {
          this->ThrowFailure(p);
        }
        std::vector<std::uint32_t> added;
        this->Widen(p, BoxOf(request + 1), added);
        PeerShare& peer = this->Peers[p];
        const vtkIdType count = static_cast<vtkIdType>(added.size());
        this->Controller->Send(&count, 1, p, WidenTag);
        SendPointsOf(this->Controller, this->Input, added, p, WidenTag, buffer);
        SendPointsOf(this->Controller, current, added, p, WidenTag, buffer);
        SendBox(this->Controller, peer.Held, p, WidenTag);
        peer.Halo.insert(peer.Halo.end(), added.begin(), added.end());
      }
    }
  }

  // How every other process left its vertices; also adds what each one's
  // failed-fit check kept to fits.
  void ReceiveOutcomes(std::vector<unsigned char>& outcome, FitCheckTally& fits)
  {
    std::vector<unsigned char> outcomes;
    for (int p = 1; p < static_cast<int>(this->Peers.size()); ++p)
    {
      PeerShare& peer = this->Peers[p];
      const std::size_t count = peer.Owned.size();
      outcomes.resize(count);
      if (count > 0)
      {
        this->Controller->Receive(outcomes.data(), count, p, ResultTag);
      }
      double kept[3];
      this->Controller->Receive(kept, 3, p, ResultTag);
      AddFitTally(fits, FitCheckTally{ static_cast<vtkIdType>(kept[0]), kept[1], kept[2] });
      peer.LeftForLocator.clear();
      for (std::size_t k = 0; k < count; ++k)
      {
        outcome[peer.Owned[k]] = outcomes[k];
        if (outcomes[k] == ShareNeedsLocator)
        {
          peer.LeftForLocator.push_back(static_cast<vtkIdType>(k));
        }
      }
    }
  }

  // Every other process's new positions of its vertices, into moved.
  void ReceivePositions(float* moved)
  {
    std::vector<float> buffer;
    for (int p = 1; p < static_cast<int>(this->Peers.size()); ++p)
    {
      const std::vector<std::uint32_t>& owned = this->Peers[p].Owned;
      ReceiveTriples(this->Controller, static_cast<vtkIdType>(owned.size()), p, ResultTag, buffer,
        [&](vtkIdType first, const float* values, vtkIdType size)
        {
          for (vtkIdType k = 0; k < size; ++k)
          {
            std::copy(values + 3 * k, values + 3 * k + 3, moved + 3 * owned[first + k]);
          }
        });
    }
  }

  vtkMultiProcessController* Controller;
  vtkPolyData* InputMesh;
  int N;
  bool CheckFits;
  vtkIdType PointCount;
  vtkSmartPointer<vtkPoints> InputPoints;
  const float* Input;
  std::vector<int> Owner; // each point's process
  std::vector<vtkIdType> Own;
  std::vector<PeerShare> Peers; // [0] unused
};

// Another process's side of a run: its share's vertices first, then its
// halo, as input points and as current positions.
class ServedRun
{
public:
  ServedRun(vtkMultiProcessController* controller, int n, bool checkFits)
    : Controller(controller)
    , N(n)
    , CheckFits(checkFits)
    , InputPoints(vtkSmartPointer<vtkPoints>::New())
    , WorkingPoints(vtkSmartPointer<vtkPoints>::New())
    , InputMesh(vtkSmartPointer<vtkPolyData>::New())
    , WorkingMesh(vtkSmartPointer<vtkPolyData>::New())
    , Normals(vtkSmartPointer<vtkFloatArray>::New())
  {
    vtkIdType counts[2];
    controller->Receive(counts, 2, 0, ShareTag);
    this->Owned = counts[0];
    const vtkIdType held = counts[0] + counts[1];
    this->InputPoints->SetDataTypeToFloat();
    this->InputPoints->SetNumberOfPoints(held);
    ReceiveTriplesInto(controller, FloatsOf(this->InputPoints), counts[0], 0, ShareTag);
    ReceiveTriplesInto(
      controller, FloatsOf(this->InputPoints) + 3 * counts[0], counts[1], 0, ShareTag);
    this->Held = ReceiveBox(controller, 0, ShareTag);
    this->WorkingPoints->SetDataTypeToFloat();
    this->WorkingPoints->DeepCopy(this->InputPoints);
    this->InputMesh->SetPoints(this->InputPoints);
    this->WorkingMesh->SetPoints(this->WorkingPoints);
    this->Normals->SetNumberOfComponents(3);
    this->Normals->SetNumberOfTuples(this->Owned);
    this->Moved.resize(3 * static_cast<std::size_t>(this->Owned));
    this->Outcome.resize(static_cast<std::size_t>(this->Owned));
    this->Vertices.resize(static_cast<std::size_t>(this->Owned));
    std::iota(this->Vertices.begin(), this->Vertices.end(), vtkIdType{ 0 });
  }

  void Passes(int iterations, int threads)
  {
    try
    {
      this->Search = std::make_unique<NeighbourSearch>(this->InputMesh, this->N + 1, false);
      this->Workers = CreateVertexWorkers<ShareWorker>(
        ThreadsForRun(threads, this->Owned, this->N), this->N, *this->Search);
    }
    catch (...)
    {
      this->Failure = FailureText();
    }
    if (!this->Failure.empty())
    {
      this->ReportFailure();
      return;
    }
    double ready[8] = { HaloSettled, 0, 0, 0, 0, 0, 0, 0 };
    this->Controller->Send(ready, 8, 0, RequestTag);
    for (int pass = 0; pass < iterations; ++pass)
    {
      vtkIdType command = ReleaseCommand;
      this->Controller->Receive(&command, 1, 0, PassTag);
      if (command != SmoothCommand)
      {
        return;
      }
      this->ReceivePass(pass);
      if (this->Failure.empty())
      {
        try
        {
          this->Relocate();
        }
        catch (...)
        {
          this->Failure = FailureText();
        }
      }
      if (!this->Failure.empty())
      {
        this->ReportFailure();
        return;
      }
      double settled[8] = { HaloSettled, 0, 0, 0, 0, 0, 0, 0 };
      this->Controller->Send(settled, 8, 0, RequestTag);
      if (this->Owned > 0)
      {
        this->Controller->Send(this->Outcome.data(), this->Owned, 0, ResultTag);
      }
      const FitCheckTally fits = TakeFitTallies(this->Workers);
      const double kept[3] = { static_cast<double>(fits.Kept), fits.LargestJump,
        fits.LargestRadii };
      this->Controller->Send(kept, 3, 0, ResultTag);
      ForMessages(this->Owned,
        [&](vtkIdType first, vtkIdType size)
        { this->Controller->Send(&this->Moved[3 * first], 3 * size, 0, ResultTag); });
      this->LeftForLocator.clear();
      float* working = FloatsOf(this->WorkingPoints);
      for (vtkIdType k = 0; k < this->Owned; ++k)
      {
        if (this->Outcome[k] == ShareNeedsLocator)
        {
          this->LeftForLocator.push_back(k);
        }
        std::copy(&this->Moved[3 * k], &this->Moved[3 * k] + 3, working + 3 * k);
      }
    }
  }

  vtkIdType SharePoints() const { return this->Owned; }
  vtkIdType HeldPoints() const { return this->InputPoints->GetNumberOfPoints(); }

private:
  void ReceivePass(int pass)
  {
    ReceiveTriplesInto(this->Controller, this->Normals->GetPointer(0), this->Owned, 0, PassTag);
    if (pass == 0)
    {
      return;
    }
    const vtkIdType halo = this->WorkingPoints->GetNumberOfPoints() - this->Owned;
    float* working = FloatsOf(this->WorkingPoints);
    ReceiveTriplesInto(this->Controller, working + 3 * this->Owned, halo, 0, PassTag);
    std::vector<float> buffer;
    ReceiveTriples(this->Controller, static_cast<vtkIdType>(this->LeftForLocator.size()), 0,
      PassTag, buffer,
      [&](vtkIdType first, const float* values, vtkIdType size)
      {
        for (vtkIdType k = 0; k < size; ++k)
        {
          std::copy(
            values + 3 * k, values + 3 * k + 3, working + 3 * this->LeftForLocator[first + k]);
        }
      });
  }

  // The share's vertices relocated, widening the halo until none is left for it.
  void Relocate()
  {
    ShareLoop loop{ this->WorkingMesh, this->Normals, this->Search.get(), this->Vertices.data(),
      this->Owned, this->Moved.data(), this->Outcome.data(), &this->Held, this->N,
      this->CheckFits };
    SpaceBox wanted = RelocateShare(this->Workers, loop, [](vtkIdType) {});
    while (!wanted.Empty())
    {
      this->WidenHalo(wanted);
      std::vector<vtkIdType> again;
      for (vtkIdType k = 0; k < this->Owned; ++k)
      {
        if (this->Outcome[k] == ShareNeedsWiderHalo)
        {
          again.push_back(k);
        }
      }
      std::vector<float> moved(3 * again.size());
      std::vector<unsigned char> outcome(again.size());
      ShareLoop retry{ this->WorkingMesh, this->Normals, this->Search.get(), again.data(),
        static_cast<vtkIdType>(again.size()), moved.data(), outcome.data(), &this->Held, this->N,
        this->CheckFits };
      wanted = RelocateShare(this->Workers, retry, [](vtkIdType) {});
      for (std::size_t j = 0; j < again.size(); ++j)
      {
        std::copy(&moved[3 * j], &moved[3 * j] + 3, &this->Moved[3 * again[j]]);
        this->Outcome[again[j]] = outcome[j];
      }
    }
  }

  // Asks the first process for the points within wanted and searches them too.
  void WidenHalo(const SpaceBox& wanted)
  {
    double request[8] = { HaloWider, wanted.Low[0], wanted.Low[1], wanted.Low[2], wanted.High[0],
      wanted.High[1], wanted.High[2], wanted.Everything ? 1.0 : 0.0 };
    this->Controller->Send(request, 8, 0, RequestTag);
    vtkIdType count = 0;
    this->Controller->Receive(&count, 1, 0, WidenTag);
    const vtkIdType before = this->InputPoints->GetNumberOfPoints();
    this->InputPoints = Extended(this->InputPoints, count);
    this->WorkingPoints = Extended(this->WorkingPoints, count);
    ReceiveTriplesInto(
      this->Controller, FloatsOf(this->InputPoints) + 3 * before, count, 0, WidenTag);
    ReceiveTriplesInto(
      this->Controller, FloatsOf(this->WorkingPoints) + 3 * before, count, 0, WidenTag);
    this->Held = ReceiveBox(this->Controller, 0, WidenTag);
    this->InputMesh->SetPoints(this->InputPoints);
    this->WorkingMesh->SetPoints(this->WorkingPoints);
    this->Search.reset();
    this->Search = std::make_unique<NeighbourSearch>(this->InputMesh, this->N + 1, false);
  }

  // Hands the failure to the first process, which ends the run.
  void ReportFailure()
  {
    double failed[8] = { ProcessFailed, 0, 0, 0, 0, 0, 0, 0 };
    this->Controller->Send(failed, 8, 0, RequestTag);
    const vtkIdType length = static_cast<vtkIdType>(this->Failure.size());
    this->Controller->Send(&length, 1, 0, FailureTag);
    if (length > 0)
    {
      this->Controller->Send(this->Failure.data(), length, 0, FailureTag);
    }
    int never = 0;
    this->Controller->Receive(&never, 1, 0, NeverTag);
  }

  vtkMultiProcessController* Controller;
  int N;
  bool CheckFits;
  vtkIdType Owned = 0;
  vtkSmartPointer<vtkPoints> InputPoints;
  vtkSmartPointer<vtkPoints> WorkingPoints;
  vtkSmartPointer<vtkPolyData> InputMesh;
  vtkSmartPointer<vtkPolyData> WorkingMesh;
  vtkSmartPointer<vtkFloatArray> Normals;
  SpaceBox Held;
  std::unique_ptr<NeighbourSearch> Search;
  std::vector<std::unique_ptr<ShareWorker>> Workers;
  std::vector<vtkIdType> Vertices;
  std::vector<float> Moved;
  std::vector<unsigned char> Outcome;
  std::vector<vtkIdType> LeftForLocator;
  std::string Failure;
};
}

ProcessPasses::ProcessPasses(vtkMultiProcessController* controller)
  : Controller(controller)
{
}

vtkSmartPointer<vtkPolyData> ProcessPasses::Run(
  vtkPolyData* inputMesh, const SmoothingSettings& settings, PassObserver& observer)
{
  vtkIdType command[4] = { SmoothCommand, settings.Neighbours, settings.Passes,
    settings.CheckFits ? 1 : 0 };
  this->Controller->Broadcast(command, 4, 0);
  this->Started = true;
  vtkSmartPointer<vtkPolyData> result;
  const ModelPlacement placement = settings.PlaceModel ? PlaceModel(inputMesh) : ModelPlacement();
  if (!placement.Moved)
  {
    result = this->RunWhereItLies(inputMesh, settings, observer, 1.0);
  }
  else
  {
    observer.ModelPlaced(placement);
    vtkSmartPointer<vtkPolyData> smoothed = this->RunWhereItLies(PlacedCopy(inputMesh, placement),
      settings, observer, 1.0 / static_cast<double>(placement.Factor));
    result = smoothed ? MovedBack(smoothed, placement) : nullptr;
  }
  this->Finished = true;
  return result;
}

vtkSmartPointer<vtkPolyData> ProcessPasses::RunWhereItLies(vtkPolyData* inputMesh,
  const SmoothingSettings& settings, PassObserver& observer, double jumpScale)
{
  DrivenRun run(this->Controller, inputMesh, settings.Neighbours, settings.CheckFits);
  return run.Passes(settings.Passes, observer, settings.Threads, jumpScale);
}

void ProcessPasses::Serve(int threads)
{
  vtkIdType command[4] = { ReleaseCommand, 0, 0, 0 };
  this->Controller->Broadcast(command, 4, 0);
  if (command[0] != SmoothCommand)
  {
    return;
  }
  this->Started = true;
  ServedRun run(this->Controller, static_cast<int>(command[1]), command[3] != 0);
  run.Passes(static_cast<int>(command[2]), threads);
  this->Share = run.SharePoints();
  this->Held = run.HeldPoints();
  this->Finished = true;
}

void ProcessPasses::EndAllOnFailure(int code)
{
  if (!this->Unfinished())
  {
    return;
  }
  std::cout.flush();
  std::cerr.flush();
  vtkMPICommunicator* communicator =
    vtkMPICommunicator::SafeDownCast(this->Controller->GetCommunicator());
  MPI_Abort(communicator ? *communicator->GetMPIComm()->GetHandle() : MPI_COMM_WORLD, code);
}

void ProcessPasses::Release()
{
  if (!this->Started)
  {
    vtkIdType command[4] = { ReleaseCommand, 0, 0, 0 };
    this->Controller->Broadcast(command, 4, 0);
    this->Started = true;
    this->Finished = true;
  }
}
