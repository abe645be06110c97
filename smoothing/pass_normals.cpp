/*
 * Gives a mesh's point normals by replaying an orientation learnt from one filter run, and goes
 * back to the filter when the replay is not certain. The constructor flattens the polygons into
 * arrays of points per polygon, polygons per point and edge-connected parts. Compute finds each
 * part's seed on the current points, compares it with the remembered one, then either sums normals
 * from the stored orientation or calls RunFilter, which learns afresh. The learnt state and the
 * polygon normals are members that Compute rewrites, so calls on one object must not overlap.
 */
#include "smoothing/pass_normals.h"

#include "smoothing/pass_stages.h"
#include "smoothing/vertex_threads.h"

#include "vtkFloatArray.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyDataNormals.h"
#include "vtkPolygon.h"
#include "vtkTriangle.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// The root of a polygon's part, halving the path on the way.
std::uint32_t Root(std::vector<std::uint32_t>& parent, std::uint32_t c)
{
  while (parent[c] != c)
  {
    // With the chain 5 -> 3 -> 1 -> 0, looking up 5 points it at 1, goes on from there and ends at
    // 0.
    parent[c] = parent[parent[c]];
    c = parent[c];
  }
  return c;
}

// Runs work(begin, end) over [0, count) in as many slices as threads.
template <typename Work>
void InSlices(vtkIdType count, int threads, const Work& work)
{
  // A slice covers at least 4096 items unless it is the only one: with 8 threads, 10000 items make
  // 2 slices and 1000 items make 1.
  const int slices =
    static_cast<int>(std::max<vtkIdType>(1, std::min<vtkIdType>(threads, count / 4096)));
  RunOnThreads(slices, [&](int t) { work(count * t / slices, count * (t + 1) / slices); });
}
}

PassNormals::PassNormals(vtkPolyData* inputMesh)
  : Polys(inputMesh->GetPolys())
{
  const vtkIdType cells = this->Polys ? this->Polys->GetNumberOfCells() : 0;
  const vtkIdType points = inputMesh->GetNumberOfPoints();
  // Ids and offsets are stored in 32 bits, with UINT32_MAX kept free as the mark for none.
  // Returning here leaves Usable false, so Known is never set and Compute always runs the filter.
  if (cells < 1 || points < 1 || points >= (vtkIdType(1) << 32) - 1 ||
    this->Polys->GetNumberOfConnectivityIds() >= (vtkIdType(1) << 32) - 1)
  {
    return;
  }

  this->CellStarts.reserve(static_cast<std::size_t>(cells) + 1);
  this->CellPoints.reserve(static_cast<std::size_t>(this->Polys->GetNumberOfConnectivityIds()));
  this->CellStarts.push_back(0);
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < cells; ++c)
  {
    this->Polys->GetCellAtId(c, ids);
    if (ids->GetNumberOfIds() < 3)
    {
      return;
    }
    for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j)
    {
      if (ids->GetId(j) < 0 || ids->GetId(j) >= points)
      {
        return;
      }
      this->CellPoints.push_back(static_cast<std::uint32_t>(ids->GetId(j)));
    }
    this->CellStarts.push_back(static_cast<std::uint32_t>(this->CellPoints.size()));
  }

  // Each point's polygons in polygon order, once for each time it appears in
  // one, as the filter's cell links list them.
  this->LinkStarts.assign(static_cast<std::size_t>(points) + 1, 0);
  for (std::uint32_t id : this->CellPoints)
  {
    // Counts go one slot up so that the running sum turns them into starts: 2, 1 and 3 links are
    // stored as 0, 2, 1, 3 and become 0, 2, 3, 6.
    ++this->LinkStarts[id + 1];
  }
  std::partial_sum(this->LinkStarts.begin(), this->LinkStarts.end(), this->LinkStarts.begin());
  this->LinkCells.assign(this->CellPoints.size(), 0);
  // A separate write position per point, since LinkStarts itself must keep the starts.
  std::vector<std::uint32_t> next(this->LinkStarts.begin(), this->LinkStarts.end() - 1);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    for (std::uint32_t s = this->CellStarts[c]; s < this->CellStarts[c + 1]; ++s)
    {
      this->LinkCells[next[this->CellPoints[s]]++] = static_cast<std::uint32_t>(c);
    }
  }

  // The parts the filter's traversal reaches from a seed: polygons joined when
  // one holds both points of an edge of the other.
  std::vector<std::uint32_t> parent(static_cast<std::size_t>(cells));
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<char> simpleCell(static_cast<std::size_t>(cells), 1);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    const vtkIdType begin = this->CellStarts[c];
    const vtkIdType size = this->CellStarts[c + 1] - begin;
    const std::uint32_t* ids = this->CellPoints.data() + begin;
    // Consistent reads exactly three points a polygon and relies on their being distinct, so
    // anything else rules its part out.
    if (size != 3 || ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2])
    {
      simpleCell[c] = 0;
    }
    for (vtkIdType j = 0; j < size; ++j)
    {
      const vtkIdType p1 = ids[j];
      const vtkIdType p2 = ids[(j + 1) % size];
      int sharing = 0;
      for (std::uint32_t l = this->LinkStarts[p1]; l < this->LinkStarts[p1 + 1]; ++l)
      {
        const std::uint32_t d = this->LinkCells[l];
        const auto dBegin = this->CellPoints.begin() + this->CellStarts[d];
        const auto dEnd = this->CellPoints.begin() + this->CellStarts[d + 1];
        if (d != c && std::find(dBegin, dEnd, p2) != dEnd)
        {
          parent[Root(parent, d)] = Root(parent, static_cast<std::uint32_t>(c));
          ++sharing;
        }
      }
      // The polygon itself is not counted, so two sharers mean three polygons on the edge.
      if (sharing > 1)
      {
        simpleCell[c] = 0;
      }
    }
  }
  this->Part.assign(static_cast<std::size_t>(cells), 0);
  std::vector<std::uint32_t> partOfRoot(static_cast<std::size_t>(cells), UINT32_MAX);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    // Parts are numbered by their first polygon: roots 4, 4, 2 give parts 0, 0, 1.
    std::uint32_t& part = partOfRoot[Root(parent, static_cast<std::uint32_t>(c))];
    if (part == UINT32_MAX)
    {
      part = this->PartCount++;
    }
    this->Part[c] = part;
  }
  this->Simple.assign(this->PartCount, 1);
  for (vtkIdType c = 0; c < cells; ++c)
  {
    if (!simpleCell[c])
    {
      this->Simple[this->Part[c]] = 0;
    }
  }
  this->Usable = true;
}

// Picks, among the point's polygons in parts not yet seeded, the one whose normal has the largest
// x component in size. At most one part is seeded per point, even where several parts meet.
bool PassNormals::SeedAt(
  vtkPoints* points, std::uint32_t point, const std::vector<char>& seeded, Seed& seed) const
{
  double best = 0.0;
  bool found = false;
  for (std::uint32_t l = this->LinkStarts[point]; l < this->LinkStarts[point + 1]; ++l)
  {
    const std::uint32_t c = this->LinkCells[l];
    if (seeded[this->Part[c]])
    {
      continue;
    }
    const std::uint32_t* stored = this->CellPoints.data() + this->CellStarts[c];
    std::vector<vtkIdType> ids(stored, stored + (this->CellStarts[c + 1] - this->CellStarts[c]));
    double n[3];
    vtkPolygon::ComputeNormal(points, static_cast<int>(ids.size()), ids.data(), n);
    // Strictly greater, starting from 0: the first of equal polygons wins, and a normal with a
    // zero or NaN x component never seeds.
    if (std::fabs(n[0]) > best)
    {
      best = std::fabs(n[0]);
      seed.Cell = c;
      // At the leftmost point an outward normal faces -x, so a normal such as (0.8, 0.6, 0) means
      // the polygon has to be reversed.
      seed.Reverse = n[0] > 0;
      found = true;
    }
  }
  return found;
}

// False means the seeds cannot be told and the filter must decide. A part without a seed is not a
// failure: its Cell stays UINT32_MAX.
bool PassNormals::FindSeeds(vtkPoints* points, Seeds& seeds) const
{
  // The filter takes the points by increasing x from a priority queue, and
  // seeds a part at the first point with a polygon of that part whose normal
  // has an x component.
  seeds.assign(this->PartCount, Seed());
  const vtkIdType count = points->GetNumberOfPoints();
  std::vector<char> seeded(this->PartCount, 0);
  auto xOf = [points](vtkIdType i)
  {
    double p[3];
    points->GetPoint(i, p);
    return p[0];
  };

  // Usually the leftmost point, alone at its x, seeds the only part: no need
  // to sort.
  if (this->PartCount == 1)
  {
    vtkIdType least = 0;
    double x = xOf(0);
    vtkIdType atLeast = 1;
    // Only NaN clears this, as it has no place in an order by x; infinities still compare.
    bool finite = !std::isnan(x);
    for (vtkIdType i = 1; i < count; ++i)
    {
      const double xi = xOf(i);
      finite = finite && !std::isnan(xi);
      if (xi < x)
      {
        x = xi;
        least = i;
        // A new minimum starts the count again: x values 3, 1, 1, 0 end with point 3 and a count
        // of 1.
        atLeast = 1;
      }
      else if (xi == x)
      {
        ++atLeast;
      }
    }
    if (!finite)
    {
      return false;
    }
    Seed seed;
    // A tie, or a leftmost point that seeds nothing (one in no polygon, for instance), falls
    // through to the sorted search.
    if (atLeast == 1 && this->SeedAt(points, static_cast<std::uint32_t>(least), seeded, seed))
    {
      seeds[0] = seed;
      return true;
    }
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

  // Points of equal x are taken in the queue's order, which only counts
  // when more than one of them would seed a part.
  std::sort(order.begin(), order.end());
  std::uint32_t remaining = this->PartCount;
  for (std::size_t k = 0; k < order.size() && remaining > 0;)
  {
    std::size_t end = k + 1;
    while (end < order.size() && order[end].first == order[k].first)
    {
      ++end;
    }
    Seed seed;
    int seeding = 0;
    // The whole run of equal x is tried against the same seeded parts; marking one midway would
    // make the outcome depend on the order within the run.
    for (std::size_t e = k; e < end; ++e)
    {
      Seed candidate;
      if (this->SeedAt(points, order[e].second, seeded, candidate))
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
      seeds[this->Part[seed.Cell]] = seed;
      seeded[this->Part[seed.Cell]] = 1;
      --remaining;
    }
    k = end;
  }
  return true;
}

vtkSmartPointer<vtkDataArray> PassNormals::RunFilter(vtkPolyData* mesh)
{
  ++this->Filtered;
  vtkSmartPointer<vtkPolyDataNormals> filter = ComputePassNormals(mesh);
  vtkPolyData* output = filter->GetOutput();
  // Cleared before learning, so that a failure on the way cannot leave an older orientation in
  // use. The filter's normals are returned either way.
  this->Known = false;
  if (this->Usable && mesh->GetNumberOfStrips() == 0 && this->LearnOrientation(output->GetPolys()))
  {
    this->Known = this->FindSeeds(mesh->GetPoints(), this->KnownSeeds);
  }
  vtkSmartPointer<vtkDataArray> normals = output->GetPointData()->GetNormals();
  return normals;
}

// Accepts a polygon only in its input order or exactly backwards: 4, 7, 9 may come out as 9, 7, 4,
// but the rotation 7, 9, 4 is refused and nothing is learnt.
bool PassNormals::LearnOrientation(vtkCellArray* oriented)
{
  const vtkIdType cells = static_cast<vtkIdType>(this->Part.size());
  if (!oriented || oriented->GetNumberOfCells() != cells)
  {
    return false;
  }
  this->Reversed.assign(static_cast<std::size_t>(cells), 0);
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < cells; ++c)
  {
    oriented->GetCellAtId(c, ids);
    const std::uint32_t* in = this->CellPoints.data() + this->CellStarts[c];
    const vtkIdType size = this->CellStarts[c + 1] - this->CellStarts[c];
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
  // Needs Reversed complete for all polygons, because Consistent also reads the neighbours'
  // entries. Testing the flag first keeps Consistent to parts made of triangles.
  this->Flexible = this->Simple;
  for (vtkIdType c = 0; c < cells; ++c)
  {
    if (this->Flexible[this->Part[c]] && !this->Consistent(static_cast<std::uint32_t>(c)))
    {
      this->Flexible[this->Part[c]] = 0;
    }
  }
  return true;
}

bool PassNormals::Consistent(std::uint32_t c) const
{
  // Point k of triangle t as the filter left it.
  auto oriented = [this](std::uint32_t t, int k)
  { return this->CellPoints[this->CellStarts[t] + (this->Reversed[t] ? 2 - k : k)]; };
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
        // For the edge 1 -> 2, a neighbour 2, 1, 5 passes, while 1, 2, 5 fails because 2 is
        // followed by 5.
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

vtkSmartPointer<vtkDataArray> PassNormals::FromOrientation(
  vtkPoints* points, const std::vector<char>& turned, int threads)
{
  const vtkIdType cells = static_cast<vtkIdType>(this->Part.size());
  const vtkIdType count = points->GetNumberOfPoints();
  std::vector<float>& cellNormals = this->CellNormals;
  cellNormals.resize(3 * static_cast<std::size_t>(cells));
  // Triangles of float points skip vtkPolygon::ComputeNormal's point reads and
  // go straight to what it does for them, vtkTriangle::ComputeNormal.
  vtkFloatArray* floats = vtkFloatArray::FastDownCast(points->GetData());
  const float* xyz =
    floats && floats->GetNumberOfComponents() == 3 ? floats->GetPointer(0) : nullptr;
  InSlices(cells, threads,
    [&](vtkIdType begin, vtkIdType end)
    {
      std::vector<vtkIdType> ids;
      for (vtkIdType c = begin; c < end; ++c)
      {
        const std::uint32_t* stored = this->CellPoints.data() + this->CellStarts[c];
        const int size = static_cast<int>(this->CellStarts[c + 1] - this->CellStarts[c]);
        // Two reversals cancel: a polygon reversed by the filter in a part that has turned is read
        // in its input order again.
        if (this->Reversed[c] != turned[this->Part[c]])
        {
          ids.assign(std::reverse_iterator<const std::uint32_t*>(stored + size),
            std::reverse_iterator<const std::uint32_t*>(stored));
        }
        else
        {
          ids.assign(stored, stored + size);
        }
        double n[3];
        if (xyz && size == 3)
        {
          double v[3][3];
          for (int j = 0; j < 3; ++j)
          {
            for (int k = 0; k < 3; ++k)
            {
              v[j][k] = xyz[3 * static_cast<std::size_t>(ids[j]) + k];
            }
          }
          vtkTriangle::ComputeNormal(v[0], v[1], v[2], n);
        }
        else
        {
          vtkPolygon::ComputeNormal(points, size, ids.data(), n);
        }
        for (int k = 0; k < 3; ++k)
        {
          // Narrowed to float before summing, because the point sums are formed from float
          // normals; summing doubles could change the last bits.
          cellNormals[3 * c + k] = static_cast<float>(n[k]);
        }
      }
    });

  // Each point's sum in polygon order, as the filter adds them; then divided
  // by its length, taken as the filter takes it.
  auto normals = vtkSmartPointer<vtkFloatArray>::New();
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(count);
  float* out = normals->GetPointer(0);
  // A point's polygons can lie in any slice of the loop above, so all polygon normals must be
  // finished first. Slicing by point keeps each sum within one thread, so its rounding does not
  // depend on the thread count.
  InSlices(count, threads,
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
        // The squares are summed in float and only the root is taken in double; a change of
        // precision here could change the result's bits.
        const float squares = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
        const double length = std::sqrt(static_cast<double>(squares)) * 1.0;
        // A point in no polygon, or one whose normals cancel, keeps a zero normal instead of being
        // divided by zero. A sum of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
        if (length != 0.0)
        {
          for (float& s : sum)
          {
            s /= length;
          }
        }
        std::copy(sum, sum + 3, out + 3 * i);
      }
    });
  return normals;
}

vtkSmartPointer<vtkDataArray> PassNormals::Compute(vtkPolyData* mesh, int threads)
{
  // Polygons are compared by object, not content, so an equal copy of the cell array still goes to
  // the filter. Known is tested first, which also sends the first call there.
  if (!this->Known || mesh->GetPolys() != this->Polys || mesh->GetNumberOfStrips() != 0 ||
    mesh->GetNumberOfPoints() + 1 != static_cast<vtkIdType>(this->LinkStarts.size()))
  {
    return this->RunFilter(mesh);
  }
  Seeds seeds;
  std::vector<char> turned;
  // The filter run that follows a failure here also replaces the remembered seeds and orientation,
  // so later calls compare against this mesh.
  if (!this->FindSeeds(mesh->GetPoints(), seeds) || !this->PartTurns(seeds, turned))
  {
    return this->RunFilter(mesh);
  }
  return this->FromOrientation(mesh->GetPoints(), turned, threads);
}
