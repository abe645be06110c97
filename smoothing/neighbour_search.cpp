#include "smoothing/neighbour_search.h"

#include "smoothing/neighbour_distances.h"
#include "smoothing/pass_stages.h"
#include "smoothing/vertex_threads.h"

#include "vtkFloatArray.h"
#include "vtkIdList.h"
#include "vtkPoints.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>

namespace
{
// Grid cells hold about this many points times the points asked for.
constexpr double PointsPerCellFactor = 0.35;

// At most this many cells a point, so that the cell starts stay within 12
// bytes a point.
constexpr double CellsPerPointLimit = 3.0;

// A query more than this many cells outside the points goes to the locator:
// the grid would have to be walked from afar.
constexpr double FarCells = 2.0;

// A thread whose queries needed the locator this often (after enough of them
// to tell) asks the locator straight away: on points with many equal
// distances, such as a lattice, the grid's work would be wasted.
constexpr long TrialQueries = 512;

// A query's search starts within the previous query's farthest kept squared
// distance times this: consecutive queries tend to lie near each other. The
// answer never depends on it: when fewer points than needed lie within, the
// search is done again with a greater reach, and at last without one.
constexpr double ReachFactor = 1.2;

// The candidates a thread's scratch holds, per point kept; when it is full
// they are cut to the nearest kept.
constexpr std::size_t CandidatesPerKept = 8;

// A search within reach that finds too few points is done again this many
// times at most, its reach grown by this factor each time, before the search
// by rings.
constexpr int ReachRounds = 2;
constexpr double ReachGrowth = 2.0;

// A search within reach spanning more cells than this along an axis is left
// to the search by rings.
constexpr int MaxReachCells = 16;

// At most this many candidates per point kept are ranked; more are cut
// first.
constexpr int SelectAmong = 3;

// No point's id: the grid takes fewer than 2^30 points.
constexpr std::uint32_t NoPoint = 0xffffffffu;

// The slack, in cells, by which a point may lie outside the cell it was filed
// in through the rounding of its cell coordinate.
constexpr double CellSlack = 1e-6;

int CellOf(double coordinate, double origin, double inverseSize, int dim)
{
  const double u = (coordinate - origin) * inverseSize;
  if (!(u > 0.0))
  {
    return 0;
  }
  return u >= dim - 1 ? dim - 1 : static_cast<int>(u);
}

// The index of the grid cell of point q, x fastest.
std::size_t CellIndexOf(const float* q, const double low[3], double inverseSize, const int dims[3])
{
  return (static_cast<std::size_t>(CellOf(q[2], low[2], inverseSize, dims[2])) * dims[1] +
           CellOf(q[1], low[1], inverseSize, dims[1])) *
    dims[0] +
    CellOf(q[0], low[0], inverseSize, dims[0]);
}
}

NeighbourSearch::NeighbourSearch(vtkPolyData* searched, int n, bool withLocator, int threads)
  : Searched(vtkSmartPointer<vtkPolyData>::New())
  , N(n)
{
  this->Searched->SetPoints(searched->GetPoints());
  this->BuildGrid(threads);
  if (withLocator)
  {
    this->Locator = BuildPassLocator(searched);
  }
}

void NeighbourSearch::PrepareScratch(NeighbourScratch& scratch) const
{
  const std::size_t keep = static_cast<std::size_t>(this->N) + 1;
  const std::size_t capacity = CandidatesPerKept * keep;
  scratch.Distances.assign(capacity + AppendSpill + keep, 0.0);
  scratch.Ids.assign(capacity + AppendSpill + keep, 0);
  scratch.Work.assign(capacity, 0.0);
  scratch.Reach = 0.0;
}

void NeighbourSearch::BuildGrid(int threads)
{
  vtkPoints* points = this->Searched->GetPoints();
  vtkFloatArray* floats = points ? vtkFloatArray::FastDownCast(points->GetData()) : nullptr;
  const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
  if (!floats || floats->GetNumberOfComponents() != 3 || count < 1 || count >= (1 << 30))
  {
    return;
  }
  const float* p = floats->GetPointer(0);

  // The points' box, each slice's then all of them; no grid when any
  // coordinate is not finite.
  struct Box
  {
    double Low[3];
    double High[3];
    bool Finite = true;
  };
  const int boxSlices = SliceCount(count, threads);
  std::vector<Box> boxes(static_cast<std::size_t>(boxSlices));
  RunOnThreads(boxSlices,
    [&](int t)
    {
      Box& box = boxes[t];
      const vtkIdType begin = count * t / boxSlices;
      const vtkIdType end = count * (t + 1) / boxSlices;
      for (int a = 0; a < 3; ++a)
      {
        box.Low[a] = p[3 * begin + a];
        box.High[a] = p[3 * begin + a];
      }
      for (vtkIdType i = begin; i < end; ++i)
      {
        for (int a = 0; a < 3; ++a)
        {
          const double c = p[3 * i + a];
          if (!std::isfinite(c))
          {
            box.Finite = false;
            return;
          }
          box.Low[a] = std::min(box.Low[a], c);
          box.High[a] = std::max(box.High[a], c);
        }
      }
    });
  double low[3];
  double high[3];
  for (int a = 0; a < 3; ++a)
  {
    low[a] = boxes[0].Low[a];
    high[a] = boxes[0].High[a];
  }
  for (const Box& box : boxes)
  {
    if (!box.Finite)
    {
      return;
    }
    for (int a = 0; a < 3; ++a)
    {
      low[a] = std::min(low[a], box.Low[a]);
      high[a] = std::max(high[a], box.High[a]);
    }
  }

  // Cubic cells, sized so that the occupied cells hold about the target
  // number of points: a first guess from the box, then corrected by the
  // occupancy found, as for points on a surface.
  const double target = std::max(1.0, PointsPerCellFactor * (this->N + 1));
  const double maxCells = std::max(1.0, CellsPerPointLimit * static_cast<double>(count));
  double extent[3];
  double largest = 0.0;
  for (int a = 0; a < 3; ++a)
  {
    extent[a] = high[a] - low[a];
    largest = std::max(largest, extent[a]);
  }
  double size = largest > 0.0 ? largest : 1.0;
  if (largest > 0.0)
  {
    double measure = 1.0;
    int spanned = 0;
    for (double e : extent)
    {
      if (e > largest * 1e-9)
      {
        measure *= e;
        ++spanned;
      }
    }
    size = std::pow(measure * target / static_cast<double>(count), 1.0 / spanned);
  }

  // The points of each cell counted by the threads at once.
  std::vector<std::uint32_t>& starts = this->CellStarts;
  for (int round = 0; round < 6; ++round)
  {
    double cells = 1.0;
    for (int a = 0; a < 3; ++a)
    {
      cells *= std::floor(extent[a] / size) + 1.0;
    }
    if (cells > maxCells)
    {
      size *= std::cbrt(cells / maxCells) * 1.01;
      continue;
    }
    for (int a = 0; a < 3; ++a)
    {
      this->Dims[a] = static_cast<int>(std::floor(extent[a] / size)) + 1;
    }
    this->CellSize = size;
    this->InverseCellSize = 1.0 / size;
    for (int a = 0; a < 3; ++a)
    {
      this->Origin[a] = low[a];
    }
    starts.assign(static_cast<std::size_t>(cells) + 1, 0);
    RunInSlices(count, threads,
      [&](vtkIdType begin, vtkIdType end)
      {
        for (vtkIdType i = begin; i < end; ++i)
        {
          const float* q = p + 3 * i;
          const std::size_t cell = CellIndexOf(q, low, this->InverseCellSize, this->Dims);
          __atomic_fetch_add(&starts[cell + 1], 1u, __ATOMIC_RELAXED);
        }
      });
    std::atomic<std::size_t> occupiedCells{ 0 };
    RunInSlices(static_cast<vtkIdType>(starts.size()) - 1, threads,
      [&](vtkIdType begin, vtkIdType end)
      {
        occupiedCells += static_cast<std::size_t>(std::count_if(starts.begin() + 1 + begin,
          starts.begin() + 1 + end, [](std::uint32_t c) { return c != 0; }));
      });
    const double occupied = static_cast<double>(occupiedCells.load());
    const double perCell = static_cast<double>(count) / occupied;
    if (round == 5 || std::abs(perCell / target - 1.0) < 0.2 || largest == 0.0)
    {
      break;
    }
    size *= std::sqrt(target / perCell);
  }
  if (starts.empty())
  {
    return;
  }

  // Each cell's points in the order of their ids: filed by the threads in
  // any order, then each cell's few sorted.
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  this->CellIds.resize(static_cast<std::size_t>(count));
  {
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    RunInSlices(count, threads,
      [&](vtkIdType begin, vtkIdType end)
      {
        for (vtkIdType i = begin; i < end; ++i)
        {
          const float* q = p + 3 * i;
          const std::size_t cell = CellIndexOf(q, low, this->InverseCellSize, this->Dims);
          this->CellIds[__atomic_fetch_add(&next[cell], 1u, __ATOMIC_RELAXED)] =
            static_cast<std::uint32_t>(i);
        }
      });
  }
  RunInSlices(static_cast<vtkIdType>(starts.size()) - 1, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType c = begin; c < end; ++c)
      {
        std::sort(this->CellIds.begin() + starts[c], this->CellIds.begin() + starts[c + 1]);
      }
    });
  this->Points = p;
  this->PointCount = static_cast<std::uint32_t>(count);
}

void NeighbourSearch::FindClosestNPoints(
  const double query[3], vtkIdList* result, NeighbourScratch& scratch)
{
  if (!this->FindOnGrid(query, result, scratch))
  {
    this->FindWithLocator(query, result);
  }
}

bool NeighbourSearch::FindOnGrid(
  const double query[3], vtkIdList* result, NeighbourScratch& scratch) const
{
  ++scratch.Queries;
  const bool worthTrying =
    scratch.Queries <= TrialQueries || 2 * scratch.Fallbacks < scratch.Queries;
  if (this->HasGrid() && worthTrying && this->GridSearch(query, result, scratch))
  {
    return true;
  }
  ++scratch.Fallbacks;
  return false;
}

void NeighbourSearch::BuildLocator()
{
  if (!this->Locator)
  {
    this->Locator = BuildPassLocator(this->Searched);
  }
}

void NeighbourSearch::FindWithLocator(const double query[3], vtkIdList* result)
{
  this->BuildLocator();
  this->Locator->FindClosestNPoints(this->N, query, result);
  ++this->LocatorCount;
}

// The candidates of one query: every point seen nearer than the threshold,
// its squared distance and id written at Count and kept by moving Count past
// it. When they fill their room they are cut to the Keep nearest and the
// threshold becomes the farthest of those.
struct NeighbourSearch::Candidates
{
  double* Distances;
  std::uint32_t* Ids;
  double* Work;
  int Capacity;
  int Keep;
  int Count = 0;
  double Threshold = std::numeric_limits<double>::infinity();

  // Adds the points listed from first to end.
  void AddRange(const double query[3], const float* points, const std::uint32_t* first,
    const std::uint32_t* end)
  {
    while (first != end)
    {
      if (this->Count == this->Capacity)
      {
        this->Cut();
      }
      const int room = this->Capacity - this->Count;
      const int listed = end - first < room ? static_cast<int>(end - first) : room;
      this->Count += AppendNearer(query, points, first, listed, this->Threshold,
        this->Distances + this->Count, this->Ids + this->Count);
      first += listed;
    }
  }

  // Keeps the Keep nearest (of several as near as the farthest of them, the
  // first seen) and makes the farthest of them the threshold.
  void Cut()
  {
    std::copy(this->Distances, this->Distances + this->Count, this->Work);
    std::nth_element(this->Work, this->Work + this->Keep - 1, this->Work + this->Count);
    const double farthest = this->Work[this->Keep - 1];
    int nearer = 0;
    for (int s = 0; s < this->Count; ++s)
    {
      nearer += this->Distances[s] < farthest;
    }
    int asFar = this->Keep - nearer;
    int kept = 0;
    for (int s = 0; s < this->Count; ++s)
    {
      const double d = this->Distances[s];
      if (d < farthest || (d == farthest && asFar-- > 0))
      {
        this->Distances[kept] = d;
        this->Ids[kept] = this->Ids[s];
        ++kept;
      }
    }
    this->Count = kept;
    this->Threshold = farthest;
  }
};

bool NeighbourSearch::GridSearch(
  const double query[3], vtkIdList* result, NeighbourScratch& scratch) const
{
  int centre[3];
  for (int a = 0; a < 3; ++a)
  {
    if (!std::isfinite(query[a]))
    {
      return false;
    }
    const double u = (query[a] - this->Origin[a]) * this->InverseCellSize;
    if (u < -FarCells || u > this->Dims[a] + FarCells)
    {
      return false;
    }
    centre[a] = u <= 0.0 ? 0 : std::min(static_cast<int>(u), this->Dims[a] - 1);
  }

  // One more than asked for, so that an equal distance just past the last
  // one asked for is seen.
  const int keep = static_cast<int>(std::min<std::uint32_t>(this->N + 1, this->PointCount));
  const int capacity = static_cast<int>(scratch.Work.size());
  Candidates found{ scratch.Distances.data(), scratch.Ids.data(), scratch.Work.data(), capacity,
    keep };
  double reach = scratch.Reach;
  for (int round = 0; reach > 0.0 && round < ReachRounds && found.Count < keep; ++round)
  {
    found.Count = 0;
    found.Threshold = reach;
    this->CollectWithin(query, centre, found);
    reach *= ReachGrowth;
  }
  if (found.Count < keep)
  {
    found.Count = 0;
    found.Threshold = std::numeric_limits<double>::infinity();
    this->CollectByRings(query, centre, found);
  }
  if (found.Count > SelectAmong * keep)
  {
    found.Cut();
  }

  // The kept, nearest first, placed by rank past the candidates' room. Two
  // as near as each other share a rank and leave the next place empty: among
  // the kept, that is a tie.
  double* distances = found.Distances;
  std::uint32_t* ids = found.Ids;
  double* keptDistances = distances + capacity + AppendSpill;
  std::uint32_t* keptIds = ids + capacity + AppendSpill;
  std::fill(keptIds, keptIds + keep, NoPoint);
  std::fill(
    distances + found.Count, distances + found.Count + 3, std::numeric_limits<double>::infinity());
  PlaceByRank(distances, ids, found.Count, keep, keptDistances, keptIds);
  if (std::find(keptIds, keptIds + keep, NoPoint) != keptIds + keep)
  {
    return false;
  }
  scratch.Reach = keptDistances[keep - 1] * ReachFactor;
  scratch.Farthest = keptDistances[keep - 1];
  const int count = std::min(keep, this->N);
  result->SetNumberOfIds(count);
  for (int s = 0; s < count; ++s)
  {
    result->SetId(s, keptIds[s]);
  }
  return true;
}

// The least distance from the query to cell index cell along axis, less the
// slack by which a point may lie outside its cell; 0 within it.
double NeighbourSearch::CellGap(const double query[3], int axis, int cell) const
{
  const double lo = this->Origin[axis] + cell * this->CellSize;
  const double g =
    std::max(lo - query[axis], query[axis] - (lo + this->CellSize)) - CellSlack * this->CellSize;
  return g > 0.0 ? g : 0.0;
}

void NeighbourSearch::CollectWithin(
  const double query[3], const int centre[3], Candidates& found) const
{
  const double reach = found.Threshold;
  auto gap2 = [&](int a, int c)
  {
    const double g = this->CellGap(query, a, c);
    return g * g;
  };

  // The cells that may hold a point within reach: a box around the query's
  // cell, whose rows are then trimmed to the cells within reach.
  int lo[3];
  int hi[3];
  for (int a = 0; a < 3; ++a)
  {
    lo[a] = centre[a];
    hi[a] = centre[a];
    while (lo[a] > 0 && gap2(a, lo[a] - 1) < reach)
    {
      --lo[a];
    }
    while (hi[a] + 1 < this->Dims[a] && gap2(a, hi[a] + 1) < reach)
    {
      ++hi[a];
    }
  }
  if (hi[0] - lo[0] >= MaxReachCells || hi[1] - lo[1] >= MaxReachCells ||
    hi[2] - lo[2] >= MaxReachCells)
  {
    return;
  }
  double xGaps[MaxReachCells];
  for (int i = lo[0]; i <= hi[0]; ++i)
  {
    xGaps[i - lo[0]] = gap2(0, i);
  }

  const std::uint32_t* starts = this->CellStarts.data();
  const std::uint32_t* cellIds = this->CellIds.data();
  for (int k = lo[2]; k <= hi[2]; ++k)
  {
    const double z = gap2(2, k);
    if (z >= found.Threshold)
    {
      continue;
    }
    for (int j = lo[1]; j <= hi[1]; ++j)
    {
      const double yz = gap2(1, j) + z;
      int first = lo[0];
      int last = hi[0];
      while (first <= last && xGaps[first - lo[0]] + yz >= found.Threshold)
      {
        ++first;
      }
      while (last >= first && xGaps[last - lo[0]] + yz >= found.Threshold)
      {
        --last;
      }
      if (first > last)
      {
        continue;
      }
      const std::size_t row = (static_cast<std::size_t>(k) * this->Dims[1] + j) * this->Dims[0];
      found.AddRange(
        query, this->Points, cellIds + starts[row + first], cellIds + starts[row + last + 1]);
    }
  }
}

void NeighbourSearch::CollectByRings(
  const double query[3], const int centre[3], Candidates& found) const
{
  const int keep = found.Keep;
  const double h = this->CellSize;
  const double slack = CellSlack * h;
  auto gap = [&](int a, int c) { return this->CellGap(query, a, c); };

  // Scans cell (i, j, k) unless it lies no nearer than the threshold; yz is
  // the part of its squared distance from the other axes. Each point is
  // written, and kept by moving past it when it is nearer than the threshold.
  auto scanCell = [&](int i, int j, int k, double yz)
  {
    const double gx = gap(0, i);
    if (gx * gx + yz >= found.Threshold)
    {
      return;
    }
    const std::size_t cell = (static_cast<std::size_t>(k) * this->Dims[1] + j) * this->Dims[0] + i;
    const std::uint32_t* cellIds = this->CellIds.data();
    found.AddRange(
      query, this->Points, cellIds + this->CellStarts[cell], cellIds + this->CellStarts[cell + 1]);
    if (found.Threshold == std::numeric_limits<double>::infinity() && found.Count >= keep)
    {
      found.Cut();
    }
  };

  const int maxRing = std::max({ this->Dims[0], this->Dims[1], this->Dims[2] });
  for (int r = 0; r <= maxRing; ++r)
  {
    int lo[3];
    int hi[3];
    for (int a = 0; a < 3; ++a)
    {
      lo[a] = std::max(centre[a] - r, 0);
      hi[a] = std::min(centre[a] + r, this->Dims[a] - 1);
    }
    // Whole layers and rows of cells too far away are passed over at once.
    for (int k = lo[2]; k <= hi[2]; ++k)
    {
      const double gz = gap(2, k);
      const double z = gz * gz;
      if (z >= found.Threshold)
      {
        continue;
      }
      const bool kEdge = std::abs(k - centre[2]) == r;
      for (int j = lo[1]; j <= hi[1]; ++j)
      {
        const double gy = gap(1, j);
        const double yz = gy * gy + z;
        if (yz >= found.Threshold)
        {
          continue;
        }
        if (kEdge || std::abs(j - centre[1]) == r)
        {
          for (int i = lo[0]; i <= hi[0]; ++i)
          {
            scanCell(i, j, k, yz);
          }
          continue;
        }
        if (centre[0] - r >= 0)
        {
          scanCell(centre[0] - r, j, k, yz);
        }
        if (r > 0 && centre[0] + r < this->Dims[0])
        {
          scanCell(centre[0] + r, j, k, yz);
        }
      }
    }

    // The cells not yet visited lie beyond the faces of the visited box that
    // are not at the grid's edge.
    double bound = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a)
    {
      if (centre[a] - r > 0)
      {
        bound = std::min(bound, query[a] - (this->Origin[a] + (centre[a] - r) * h) - slack);
      }
      if (centre[a] + r + 1 < this->Dims[a])
      {
        bound = std::min(bound, (this->Origin[a] + (centre[a] + r + 1) * h) - query[a] - slack);
      }
    }
    if (bound == std::numeric_limits<double>::infinity())
    {
      break;
    }
    if (bound > 0.0 && bound * bound >= found.Threshold)
    {
      break;
    }
    if (found.Count >= keep && bound > 0.0)
    {
      found.Cut();
      if (bound * bound >= found.Threshold)
      {
        break;
      }
    }
  }
}
