#include "smoothing/pass_normals.h"

#include "smoothing/pass_stages.h"
#include "smoothing/vertex_threads.h"

#include "vtkFloatArray.h"
#include "vtkIdTypeArray.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyDataNormals.h"
#include "vtkPolygon.h"
#include "vtkTriangle.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <type_traits>

namespace
{
// The set-up's threads share plain 4-byte cells through the compiler's
// atomic operations.
std::uint32_t AtomicIncrement(std::uint32_t& cell)
{
  return __atomic_fetch_add(&cell, 1u, __ATOMIC_RELAXED);
}

std::uint32_t AtomicLoad(const std::uint32_t& cell)
{
  return __atomic_load_n(&cell, __ATOMIC_ACQUIRE);
}

bool AtomicReplace(std::uint32_t& cell, std::uint32_t expected, std::uint32_t desired)
{
  return __atomic_compare_exchange_n(
    &cell, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// The root of a polygon's part, halving the path on the way; safe while other
// threads join parts.
std::uint32_t Root(std::vector<std::uint32_t>& parent, std::uint32_t c)
{
  for (;;)
  {
    const std::uint32_t p = AtomicLoad(parent[c]);
    if (p == c)
    {
      return c;
    }
    const std::uint32_t grand = AtomicLoad(parent[p]);
    if (grand != p)
    {
      AtomicReplace(parent[c], p, grand);
    }
    c = grand;
  }
}

// Joins the parts of polygons a and b, the root of the higher-numbered one
// put under the other, so that every part's root ends as its first polygon
// whatever the threads' order.
void Join(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b)
{
  for (;;)
  {
    a = Root(parent, a);
    b = Root(parent, b);
    if (a == b)
    {
      return;
    }
    if (a < b)
    {
      std::swap(a, b);
    }
    if (AtomicReplace(parent[a], a, b))
    {
      return;
    }
  }
}

// Checks the cells of offsets and connectivity and notes where each starts;
// false when a cell has fewer than three points or names a point that the
// mesh does not have. Connectivity of another type than vtkIdType is copied
// into owned.
template <typename Value>
bool CheckCells(const Value* offsets, const Value* connectivity, vtkIdType cells,
  vtkIdType connectivitySize, vtkIdType points, int threads, std::vector<std::uint32_t>& starts,
  std::vector<vtkIdType>& owned)
{
  if (offsets[0] != 0 || offsets[cells] != connectivitySize)
  {
    return false;
  }
  constexpr bool inPlace = std::is_same<Value, vtkIdType>::value;
  starts.resize(static_cast<std::size_t>(cells) + 1);
  if (!inPlace)
  {
    owned.resize(static_cast<std::size_t>(connectivitySize));
  }
  std::atomic<bool> usable{ true };
  RunInSlices(cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType c = begin; c < end; ++c)
      {
        const Value first = offsets[c];
        const Value last = offsets[c + 1];
        if (last - first < 3 || last > connectivitySize)
        {
          usable = false;
          return;
        }
        starts[c] = static_cast<std::uint32_t>(first);
        for (Value s = first; s < last; ++s)
        {
          const Value id = connectivity[s];
          if (id < 0 || id >= points)
          {
            usable = false;
            return;
          }
          if (!inPlace)
          {
            owned[s] = static_cast<vtkIdType>(id);
          }
        }
      }
    });
  starts[cells] = static_cast<std::uint32_t>(connectivitySize);
  return usable;
}

template <typename Value>
const vtkIdType* CellPointsOf(const Value* connectivity, const std::vector<vtkIdType>& owned)
{
  if constexpr (std::is_same<Value, vtkIdType>::value)
  {
    return connectivity;
  }
  else
  {
    return owned.data();
  }
}
}

PassNormals::PassNormals(vtkPolyData* inputMesh, int threads, bool keepLinks)
  : Polys(inputMesh->GetPolys())
  , KeepLinks(keepLinks)
{
  const vtkIdType cells = this->Polys ? this->Polys->GetNumberOfCells() : 0;
  const vtkIdType points = inputMesh->GetNumberOfPoints();
  if (cells < 1 || points < 1 || points >= (vtkIdType(1) << 32) - 1 ||
    this->Polys->GetNumberOfConnectivityIds() >= (vtkIdType(1) << 32) - 1)
  {
    return;
  }
  const vtkIdType connectivitySize = this->Polys->GetNumberOfConnectivityIds();
  bool usable = false;
  if (this->Polys->IsStorage64Bit())
  {
    const vtkTypeInt64* offsets = this->Polys->GetOffsetsArray64()->GetPointer(0);
    const vtkTypeInt64* connectivity = this->Polys->GetConnectivityArray64()->GetPointer(0);
    usable = CheckCells(offsets, connectivity, cells, connectivitySize, points, threads,
      this->CellStarts, this->OwnedPoints);
    this->CellPoints = CellPointsOf(connectivity, this->OwnedPoints);
  }
  else
  {
    const vtkTypeInt32* offsets = this->Polys->GetOffsetsArray32()->GetPointer(0);
    const vtkTypeInt32* connectivity = this->Polys->GetConnectivityArray32()->GetPointer(0);
    usable = CheckCells(offsets, connectivity, cells, connectivitySize, points, threads,
      this->CellStarts, this->OwnedPoints);
    this->CellPoints = CellPointsOf(connectivity, this->OwnedPoints);
  }
  if (!usable)
  {
    this->CellStarts = std::vector<std::uint32_t>();
    this->OwnedPoints = std::vector<vtkIdType>();
    this->CellPoints = nullptr;
    return;
  }
  this->Cells = cells;
  this->Points = points;
  // Triangles alone start where their number says.
  if (connectivitySize == 3 * cells)
  {
    this->CellStarts = std::vector<std::uint32_t>();
  }

  this->BuildLinks(threads);

  // The parts the filter's traversal reaches from a seed: polygons joined when
  // one holds both points of an edge of the other.
  std::vector<std::uint32_t> parent(static_cast<std::size_t>(cells));
  std::iota(parent.begin(), parent.end(), 0u);
  // Each polygon's flags: a triangle of three points, each edge shared with at
  // most one other; and each such neighbour running the edge the other way.
  constexpr char SimpleCell = 1;
  constexpr char ConsistentCell = 2;
  std::vector<char> cellFlags(static_cast<std::size_t>(cells), SimpleCell | ConsistentCell);
  RunInSlices(cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType c = begin; c < end; ++c)
      {
        const vtkIdType first = this->Start(c);
        const vtkIdType size = this->Start(c + 1) - first;
        const vtkIdType* ids = this->CellPoints + first;
        char flags = SimpleCell | ConsistentCell;
        if (size != 3 || ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2])
        {
          flags = 0;
        }
        for (vtkIdType j = 0; j < size; ++j)
        {
          const vtkIdType p1 = ids[j];
          const vtkIdType p2 = ids[(j + 1) % size];
          int sharing = 0;
          for (std::uint32_t l = this->LinkStarts[p1]; l < this->LinkStarts[p1 + 1]; ++l)
          {
            const std::uint32_t d = this->LinkCells[l];
            const vtkIdType* dBegin = this->CellPoints + this->Start(d);
            const vtkIdType* dEnd = this->CellPoints + this->Start(d + 1);
            const vtkIdType* at = std::find(dBegin, dEnd, p2);
            if (d != c && at != dEnd)
            {
              Join(parent, d, static_cast<std::uint32_t>(c));
              ++sharing;
              if (dEnd - dBegin != 3 || dBegin[(at - dBegin + 1) % 3] != p1)
              {
                flags &= ~ConsistentCell;
              }
            }
          }
          if (sharing > 1)
          {
            flags = 0;
          }
        }
        cellFlags[c] = flags;
      }
    });

  // Parts numbered in the order of their first polygons, their roots: each
  // polygon's root found in place, then in polygon order each root given the
  // next number and every other polygon its root's (the root comes first).
  RunInSlices(cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType c = begin; c < end; ++c)
      {
        __atomic_store_n(&parent[c], Root(parent, static_cast<std::uint32_t>(c)), __ATOMIC_RELEASE);
      }
    });
  for (vtkIdType c = 0; c < cells; ++c)
  {
    const std::uint32_t root = parent[c];
    parent[c] = root == c ? this->PartCount++ : parent[root];
  }
  this->Part = std::move(parent);

  // The parts of such triangles alone, and of those the ones the file already
  // winds consistently.
  this->Simple.assign(this->PartCount, 1);
  this->InputConsistent.assign(this->PartCount, 1);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    if (!(cellFlags[c] & SimpleCell))
    {
      this->Simple[this->PartOf(c)] = 0;
      this->InputConsistent[this->PartOf(c)] = 0;
    }
    else if (!(cellFlags[c] & ConsistentCell))
    {
      this->InputConsistent[this->PartOf(c)] = 0;
    }
  }
  cellFlags = std::vector<char>();
  if (this->PartCount == 1)
  {
    this->Part = std::vector<std::uint32_t>();
  }
  if (!this->KeepLinks)
  {
    this->DropLinks();
  }
  this->Usable = true;
}

void PassNormals::BuildLinks(int threads)
{
  const vtkIdType points = this->Points;
  const vtkIdType cells = this->Cells;
  const vtkIdType connectivitySize = this->Start(cells);
  // Each point's polygons in polygon order, once for each time it appears in
  // one, as the filter's cell links list them: counted (each point in its own
  // place, so that after the sums it holds the end of its links, taken down
  // as they are filed to their start), filed in any order, then each point's
  // few sorted.
  this->LinkStarts.assign(static_cast<std::size_t>(points) + 1, 0);
  RunInSlices(connectivitySize, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType s = begin; s < end; ++s)
      {
        AtomicIncrement(this->LinkStarts[this->CellPoints[s]]);
      }
    });
  std::partial_sum(this->LinkStarts.begin(), this->LinkStarts.end(), this->LinkStarts.begin());
  this->LinkCells.resize(static_cast<std::size_t>(connectivitySize));
  RunInSlices(cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType c = begin; c < end; ++c)
      {
        for (std::uint32_t s = this->Start(c); s < this->Start(c + 1); ++s)
        {
          this->LinkCells[__atomic_sub_fetch(&this->LinkStarts[this->CellPoints[s]], 1u,
            __ATOMIC_RELAXED)] = static_cast<std::uint32_t>(c);
        }
      }
    });
  RunInSlices(points, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType i = begin; i < end; ++i)
      {
        std::sort(this->LinkCells.begin() + this->LinkStarts[i],
          this->LinkCells.begin() + this->LinkStarts[i + 1]);
      }
    });
}

void PassNormals::DropLinks()
{
  this->LinkStarts = std::vector<std::uint32_t>();
  this->LinkCells = std::vector<std::uint32_t>();
}

void PassNormals::CellsOfPoints(const std::uint32_t* points, std::size_t count, int threads,
  std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& cells) const
{
  // The points marked in a bit set, and each one's place in points found
  // among them sorted; the polygons gone over in slices, each slice's finds
  // in polygon order, then filed by point keeping that order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places(count);
  std::vector<std::uint64_t> marked((static_cast<std::size_t>(this->Points) + 63) / 64, 0);
  for (std::size_t k = 0; k < count; ++k)
  {
    places[k] = { points[k], static_cast<std::uint32_t>(k) };
    marked[points[k] / 64] |= std::uint64_t(1) << (points[k] % 64);
  }
  std::sort(places.begin(), places.end());
  const vtkIdType cellCount = this->Cells;
  const int slices = SliceCount(cellCount, threads);
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> found(
    static_cast<std::size_t>(slices));
  RunOnThreads(slices,
    [&](int t)
    {
      std::vector<std::pair<std::uint32_t, std::uint32_t>>& mine = found[t];
      for (vtkIdType c = cellCount * t / slices; c < cellCount * (t + 1) / slices; ++c)
      {
        for (std::uint32_t s = this->Start(c); s < this->Start(c + 1); ++s)
        {
          const auto id = static_cast<std::uint32_t>(this->CellPoints[s]);
          if (marked[id / 64] & (std::uint64_t(1) << (id % 64)))
          {
            auto at = std::lower_bound(
              places.begin(), places.end(), std::pair<std::uint32_t, std::uint32_t>(id, 0));
            mine.emplace_back(at->second, static_cast<std::uint32_t>(c));
          }
        }
      }
    });
  starts.assign(count + 1, 0);
  for (const auto& slice : found)
  {
    for (const auto& f : slice)
    {
      ++starts[f.first + 1];
    }
  }
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  cells.resize(starts[count]);
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (const auto& slice : found)
  {
    for (const auto& f : slice)
    {
      cells[next[f.first]++] = f.second;
    }
  }
}

bool PassNormals::SeedAt(vtkPoints* points, const std::uint32_t* cells, std::size_t count,
  const std::vector<char>& seeded, Seed& seed) const
{
  double best = 0.0;
  bool found = false;
  for (std::size_t l = 0; l < count; ++l)
  {
    const std::uint32_t c = cells[l];
    if (seeded[this->PartOf(c)])
    {
      continue;
    }
    const vtkIdType* stored = this->CellPoints + this->Start(c);
    std::vector<vtkIdType> ids(stored, stored + (this->Start(c + 1) - this->Start(c)));
    double n[3];
    vtkPolygon::ComputeNormal(points, static_cast<int>(ids.size()), ids.data(), n);
    if (std::fabs(n[0]) > best)
    {
      best = std::fabs(n[0]);
      seed.Cell = c;
      seed.Reverse = n[0] > 0;
      found = true;
    }
  }
  return found;
}

bool PassNormals::FindSeeds(vtkPoints* points, Seeds& seeds, int threads) const
{
  // The filter takes the points by increasing x from a priority queue, and
  // seeds a part at the first point with a polygon of that part whose normal
  // has an x component.
  seeds.assign(this->PartCount, Seed());
  const vtkIdType count = points->GetNumberOfPoints();
  std::vector<char> seeded(this->PartCount, 0);
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(points->GetData());
  const float* xyz =
    floats && floats->GetNumberOfComponents() == 3 ? floats->GetPointer(0) : nullptr;
  auto xOf = [points, xyz](vtkIdType i)
  {
    if (xyz)
    {
      return static_cast<double>(xyz[3 * i]);
    }
    double p[3];
    points->GetPoint(i, p);
    return p[0];
  };

  // Usually the leftmost point, alone at its x, seeds the only part: no need
  // to sort. Each slice finds its least x, the first point there and how many
  // share it.
  if (this->PartCount == 1)
  {
    struct Least
    {
      double X = 0.0;
      vtkIdType Point = -1;
      vtkIdType Sharing = 0;
      bool Finite = true;
    };
    const int slices = SliceCount(count, threads);
    std::vector<Least> least(static_cast<std::size_t>(slices));
    RunOnThreads(slices,
      [&](int t)
      {
        Least& mine = least[t];
        for (vtkIdType i = count * t / slices; i < count * (t + 1) / slices; ++i)
        {
          const double xi = xOf(i);
          mine.Finite = mine.Finite && !std::isnan(xi);
          if (mine.Point < 0 || xi < mine.X)
          {
            mine.X = xi;
            mine.Point = i;
            mine.Sharing = 1;
          }
          else if (xi == mine.X)
          {
            ++mine.Sharing;
          }
        }
      });
    Least all = least[0];
    for (int t = 1; t < slices; ++t)
    {
      const Least& other = least[t];
      all.Finite = all.Finite && other.Finite;
      if (other.Point < 0)
      {
        continue;
      }
      if (other.X < all.X)
      {
        all.X = other.X;
        all.Point = other.Point;
        all.Sharing = other.Sharing;
      }
      else if (other.X == all.X)
      {
        all.Sharing += other.Sharing;
      }
    }
    if (!all.Finite)
    {
      return false;
    }
    if (all.Sharing == 1)
    {
      const auto point = static_cast<std::uint32_t>(all.Point);
      std::vector<std::uint32_t> starts;
      std::vector<std::uint32_t> cells;
      const std::uint32_t* linked = nullptr;
      std::size_t linkCount = 0;
      if (this->KeepLinks)
      {
        linked = this->LinkCells.data() + this->LinkStarts[point];
        linkCount = this->LinkStarts[point + 1] - this->LinkStarts[point];
      }
      else
      {
        this->CellsOfPoints(&point, 1, threads, starts, cells);
        linked = cells.data();
        linkCount = cells.size();
      }
      Seed seed;
      if (this->SeedAt(points, linked, linkCount, seeded, seed))
      {
        seeds[0] = seed;
        return true;
      }
    }
  }

  // Each point's x with its id, sorted: floats, half the size of doubles,
  // where the points are floats (the same order: each converts exactly).
  auto seedInOrder = [&](auto& order) -> bool
  {
    // Points of equal x are taken in the queue's order, which only counts
    // when more than one of them would seed a part.
    std::sort(order.begin(), order.end());
    // Without the links, the polygons of the points next in order are found a
    // run of points at a time, each run twice as long as the last.
    std::size_t runBegin = 0;
    std::size_t runEnd = 0;
    std::size_t runLength = 1024;
    std::vector<std::uint32_t> runPoints;
    std::vector<std::uint32_t> runStarts;
    std::vector<std::uint32_t> runCells;
    std::uint32_t remaining = this->PartCount;
    for (std::size_t k = 0; k < order.size() && remaining > 0;)
    {
      std::size_t end = k + 1;
      while (end < order.size() && order[end].first == order[k].first)
      {
        ++end;
      }
      if (!this->KeepLinks && end > runEnd)
      {
        runBegin = k;
        runEnd = std::min(order.size(), std::max(end, k + runLength));
        runLength *= 2;
        runPoints.clear();
        for (std::size_t e = runBegin; e < runEnd; ++e)
        {
          runPoints.push_back(order[e].second);
        }
        this->CellsOfPoints(runPoints.data(), runPoints.size(), threads, runStarts, runCells);
      }
      Seed seed;
      int seeding = 0;
      for (std::size_t e = k; e < end; ++e)
      {
        Seed candidate;
        const std::uint32_t point = order[e].second;
        const bool found = this->KeepLinks
          ? this->SeedAt(points, this->LinkCells.data() + this->LinkStarts[point],
              this->LinkStarts[point + 1] - this->LinkStarts[point], seeded, candidate)
          : this->SeedAt(points, runCells.data() + runStarts[e - runBegin],
              runStarts[e - runBegin + 1] - runStarts[e - runBegin], seeded, candidate);
        if (found)
        {
          seed = candidate;
          ++seeding;
        }
      }
      if (seeding > 1)
      {
        return false;
      }
      if (seeding == 1)
      {
        seeds[this->PartOf(seed.Cell)] = seed;
        seeded[this->PartOf(seed.Cell)] = 1;
        --remaining;
      }
      k = end;
    }
    return true;
  };
  if (xyz)
  {
    std::vector<std::pair<float, std::uint32_t>> order(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i)
    {
      if (std::isnan(xyz[3 * i]))
      {
        return false;
      }
      order[i] = { xyz[3 * i], static_cast<std::uint32_t>(i) };
    }
    return seedInOrder(order);
  }
  std::vector<std::pair<double, std::uint32_t>> order;
  order.reserve(static_cast<std::size_t>(count));
  for (vtkIdType i = 0; i < count; ++i)
  {
    const double x = xOf(i);
    if (std::isnan(x))
    {
      return false;
    }
    order.emplace_back(x, static_cast<std::uint32_t>(i));
  }
  return seedInOrder(order);
}

vtkSmartPointer<vtkDataArray> PassNormals::RunFilter(vtkPolyData* mesh, int threads)
{
  this->LastTurned.clear();
  ++this->Filtered;
  vtkSmartPointer<vtkPolyDataNormals> filter = ComputePassNormals(mesh);
  vtkPolyData* output = filter->GetOutput();
  this->Known = false;
  if (this->Usable && mesh->GetNumberOfStrips() == 0 &&
    this->LearnOrientation(output->GetPolys(), threads))
  {
    this->Known = this->FindSeeds(mesh->GetPoints(), this->KnownSeeds, threads);
  }
  vtkSmartPointer<vtkDataArray> normals = output->GetPointData()->GetNormals();
  return normals;
}

bool PassNormals::LearnOrientation(vtkCellArray* oriented, int threads)
{
  const vtkIdType cells = this->Cells;
  if (!oriented || oriented->GetNumberOfCells() != cells)
  {
    return false;
  }
  this->Reversed.assign(static_cast<std::size_t>(cells), 0);
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < cells; ++c)
  {
    oriented->GetCellAtId(c, ids);
    const vtkIdType* in = this->CellPoints + this->Start(c);
    const vtkIdType size = this->Start(c + 1) - this->Start(c);
    if (ids->GetNumberOfIds() != size)
    {
      return false;
    }
    const vtkIdType* out = ids->GetPointer(0);
    if (std::equal(in, in + size, out))
    {
      continue;
    }
    if (!std::equal(in, in + size, std::reverse_iterator<const vtkIdType*>(out + size)))
    {
      return false;
    }
    this->Reversed[c] = 1;
  }
  // The links again, only while the parts left consistent are told.
  if (!this->KeepLinks)
  {
    this->BuildLinks(threads);
  }
  this->Flexible = this->Simple;
  for (vtkIdType c = 0; c < cells; ++c)
  {
    if (this->Flexible[this->PartOf(c)] && !this->Consistent(static_cast<std::uint32_t>(c), true))
    {
      this->Flexible[this->PartOf(c)] = 0;
    }
  }
  if (!this->KeepLinks)
  {
    this->DropLinks();
  }
  return true;
}

bool PassNormals::Consistent(std::uint32_t c, bool asFiltered) const
{
  // Point k of triangle t as the filter left it, or as the file gives it.
  auto oriented = [this, asFiltered](std::uint32_t t, int k)
  {
    const bool reversed = asFiltered && this->Reversed[t];
    return this->CellPoints[this->Start(t) + (reversed ? 2 - k : k)];
  };
  // Each edge a -> b of the triangle runs b -> a in the triangle across it.
  for (int j = 0; j < 3; ++j)
  {
    const vtkIdType a = oriented(c, j);
    const vtkIdType b = oriented(c, (j + 1) % 3);
    for (std::uint32_t l = this->LinkStarts[a]; l < this->LinkStarts[a + 1]; ++l)
    {
      const std::uint32_t d = this->LinkCells[l];
      for (int k = 0; d != c && k < 3; ++k)
      {
        if (oriented(d, k) == b && oriented(d, (k + 1) % 3) != a)
        {
          return false;
        }
      }
    }
  }
  return true;
}

bool PassNormals::PartTurns(const Seeds& seeds, std::vector<char>& turned) const
{
  // Which parts end reversed against the known orientation, when the seeds
  // lead to it at all.
  turned.assign(this->PartCount, 0);
  for (std::uint32_t part = 0; part < this->PartCount; ++part)
  {
    const Seed& now = seeds[part];
    const Seed& known = this->KnownSeeds[part];
    // The same seed leads to the same traversal, so the part keeps its known orientation, whether
    // or not it is flexible.
    if (now == known)
    {
      continue;
    }
    // A part that gained or lost its seed, or whose seed moved where more than two outcomes are
    // possible, sends the whole mesh to the filter.
    if (now.Cell == UINT32_MAX || known.Cell == UINT32_MAX || !this->Flexible[part])
    {
      return false;
    }
    // The new seed fixes how its own polygon ends up, and the rest of the part follows. If that
    // polygon is known as reversed and the seed now leaves it as stored, the whole part turns.
    turned[part] = static_cast<char>(now.Reverse != static_cast<bool>(this->Reversed[now.Cell]));
  }
  return true;
}

void PassNormals::CellNormal(vtkPoints* points, const float* xyz, vtkIdType c, bool reverse,
  std::vector<vtkIdType>& ids, float normal[3]) const
{
  const vtkIdType* stored = this->CellPoints + this->Start(c);
  const int size = static_cast<int>(this->Start(c + 1) - this->Start(c));
  double n[3];
  if (xyz && size == 3)
  {
    // Triangles of float points skip vtkPolygon::ComputeNormal's point reads
    // and go straight to what it does for them, vtkTriangle::ComputeNormal.
    double v[3][3];
    for (int j = 0; j < 3; ++j)
    {
      const std::size_t id = stored[reverse ? 2 - j : j];
      for (int k = 0; k < 3; ++k)
      {
        v[j][k] = xyz[3 * id + k];
      }
    }
    vtkTriangle::ComputeNormal(v[0], v[1], v[2], n);
  }
  else
  {
    if (reverse)
    {
      ids.assign(std::reverse_iterator<const vtkIdType*>(stored + size),
        std::reverse_iterator<const vtkIdType*>(stored));
    }
    else
    {
      ids.assign(stored, stored + size);
    }
    vtkPolygon::ComputeNormal(points, size, ids.data(), n);
  }
  for (int k = 0; k < 3; ++k)
  {
    normal[k] = static_cast<float>(n[k]);
  }
}

void PassNormals::SumsByLinks(vtkPoints* points, const float* xyz, const std::vector<char>& turned,
  float* sums, int threads) const
{
  // The polygons' normals, only while the points' are formed; then each
  // point's in the order of its links.
  std::vector<float> cellNormals(3 * static_cast<std::size_t>(this->Cells));
  RunInSlices(this->Cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      std::vector<vtkIdType> ids;
      for (vtkIdType c = begin; c < end; ++c)
      {
        this->CellNormal(points, xyz, c, this->Reversed[c] != turned[this->PartOf(c)], ids,
          cellNormals.data() + 3 * c);
      }
    });
  RunInSlices(this->Points, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType i = begin; i < end; ++i)
      {
        float sum[3] = { 0.0f, 0.0f, 0.0f };
        for (std::uint32_t l = this->LinkStarts[i]; l < this->LinkStarts[i + 1]; ++l)
        {
          const float* n = cellNormals.data() + 3 * static_cast<std::size_t>(this->LinkCells[l]);
          sum[0] += n[0];
          sum[1] += n[1];
          sum[2] += n[2];
        }
        std::copy(sum, sum + 3, sums + 3 * i);
      }
    });
}

void PassNormals::SumsByBlocks(vtkPoints* points, const float* xyz, const std::vector<char>& turned,
  float* sums, int threads) const
{
  // A block of polygons' normals at a time, on the threads; then added to
  // their points' sums in polygon order, each point by the thread its id
  // falls to, so that every sum is taken in the order the links give.
  constexpr vtkIdType BlockCells = 65536;
  std::fill(sums, sums + 3 * this->Points, 0.0f);
  std::vector<float> blockNormals(
    3 * static_cast<std::size_t>(std::min<vtkIdType>(this->Cells, BlockCells)));
  const int adders = SliceCount(this->Points, threads);
  for (vtkIdType first = 0; first < this->Cells; first += BlockCells)
  {
    const vtkIdType last = std::min(this->Cells, first + BlockCells);
    RunInSlices(last - first, threads,
      [&](vtkIdType begin, vtkIdType end)
      {
        std::vector<vtkIdType> ids;
        for (vtkIdType c = first + begin; c < first + end; ++c)
        {
          this->CellNormal(points, xyz, c, this->Reversed[c] != turned[this->PartOf(c)], ids,
            blockNormals.data() + 3 * (c - first));
        }
      });
    RunOnThreads(adders,
      [&](int t)
      {
        const vtkIdType low = this->Points * t / adders;
        const vtkIdType high = this->Points * (t + 1) / adders;
        for (vtkIdType c = first; c < last; ++c)
        {
          const float* n = blockNormals.data() + 3 * (c - first);
          for (std::uint32_t s = this->Start(c); s < this->Start(c + 1); ++s)
          {
            const vtkIdType id = this->CellPoints[s];
            if (id >= low && id < high)
            {
              float* sum = sums + 3 * id;
              sum[0] += n[0];
              sum[1] += n[1];
              sum[2] += n[2];
            }
          }
        }
      });
  }
}

vtkSmartPointer<vtkDataArray> PassNormals::FromOrientation(
  vtkPoints* points, const std::vector<char>& turned, int threads)
{
  this->LastTurned = turned;
  const vtkIdType count = points->GetNumberOfPoints();
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(points->GetData());
  const float* xyz =
    floats && floats->GetNumberOfComponents() == 3 ? floats->GetPointer(0) : nullptr;

  // Each point's sum in polygon order, as the filter adds them; then divided
  // by its length, taken as the filter takes it.
  auto normals = vtkSmartPointer<vtkFloatArray>::New();
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(count);
  float* out = normals->GetPointer(0);
  if (this->KeepLinks)
  {
    this->SumsByLinks(points, xyz, turned, out, threads);
  }
  else
  {
    this->SumsByBlocks(points, xyz, turned, out, threads);
  }
  RunInSlices(count, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType i = begin; i < end; ++i)
      {
        float* sum = out + 3 * i;
        const float squares = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
        const double length = std::sqrt(static_cast<double>(squares)) * 1.0;
        if (length != 0.0)
        {
          for (int k = 0; k < 3; ++k)
          {
            sum[k] /= length;
          }
        }
      }
    });
  return normals;
}

bool PassNormals::OrientAsInput(const Seeds& seeds, int threads)
{
  // A part of triangles joined two at an edge and consistently oriented in
  // the file leaves the filter's traversal no choice: every neighbour it
  // reaches already runs their shared edge the other way, so it reverses
  // each polygon exactly when it reversed the seed. A part without a seed is
  // never visited and stays as the file gives it.
  for (std::uint32_t part = 0; part < this->PartCount; ++part)
  {
    if (seeds[part].Cell != UINT32_MAX && !this->InputConsistent[part])
    {
      return false;
    }
  }
  const vtkIdType cells = this->Cells;
  this->Reversed.resize(static_cast<std::size_t>(cells));
  RunInSlices(cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType c = begin; c < end; ++c)
      {
        const Seed& seed = seeds[this->PartOf(c)];
        this->Reversed[c] = static_cast<char>(seed.Cell != UINT32_MAX && seed.Reverse);
      }
    });
  this->Flexible = this->InputConsistent;
  this->KnownSeeds = seeds;
  this->Known = true;
  return true;
}

vtkSmartPointer<vtkDataArray> PassNormals::Compute(vtkPolyData* mesh, int threads)
{
  if (!this->Usable || mesh->GetPolys() != this->Polys || mesh->GetNumberOfStrips() != 0 ||
    mesh->GetNumberOfPoints() != this->Points)
  {
    return this->RunFilter(mesh, threads);
  }
  Seeds seeds;
  if (!this->FindSeeds(mesh->GetPoints(), seeds, threads))
  {
    return this->RunFilter(mesh, threads);
  }
  std::vector<char> turned;
  if (this->Known && this->PartTurns(seeds, turned))
  {
    return this->FromOrientation(mesh->GetPoints(), turned, threads);
  }
  if (this->OrientAsInput(seeds, threads))
  {
    turned.assign(this->PartCount, 0);
    return this->FromOrientation(mesh->GetPoints(), turned, threads);
  }
  return this->RunFilter(mesh, threads);
}

vtkSmartPointer<vtkCellArray> PassNormals::OrientedPolys(int threads) const
{
  if (this->LastTurned.empty())
  {
    return nullptr;
  }
  std::vector<char> reverse(static_cast<std::size_t>(this->Cells));
  std::atomic<bool> any{ false };
  RunInSlices(this->Cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      bool found = false;
      for (vtkIdType c = begin; c < end; ++c)
      {
        reverse[c] = this->Reversed[c] != this->LastTurned[this->PartOf(c)];
        found = found || reverse[c];
      }
      if (found)
      {
        any = true;
      }
    });
  if (!any)
  {
    return this->Polys;
  }
  // The same offsets; the connectivity with each reversed polygon's points in
  // the other order, as the filter's ReverseCell leaves them.
  const vtkIdType size = this->Polys->GetNumberOfConnectivityIds();
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  connectivity->SetNumberOfValues(size);
  vtkIdType* out = connectivity->GetPointer(0);
  RunInSlices(this->Cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      for (vtkIdType c = begin; c < end; ++c)
      {
        const vtkIdType* in = this->CellPoints + this->Start(c);
        const vtkIdType length = this->Start(c + 1) - this->Start(c);
        vtkIdType* to = out + this->Start(c);
        if (reverse[c])
        {
          std::reverse_copy(in, in + length, to);
        }
        else
        {
          std::copy(in, in + length, to);
        }
      }
    });
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  offsets->SetNumberOfValues(this->Cells + 1);
  for (vtkIdType c = 0; c <= this->Cells; ++c)
  {
    offsets->SetValue(c, this->Start(c));
  }
  auto oriented = vtkSmartPointer<vtkCellArray>::New();
  oriented->SetData(offsets, connectivity);
  return oriented;
}
