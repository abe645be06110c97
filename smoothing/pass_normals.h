// The point normals of a pass, the same bits as vtkPolyDataNormals set up by
// ConfigureNormalsFilter gives them, without running the filter every pass.
//
// The filter orients the polygons by a traversal over shared edges from one
// seed polygon per connected part; each seed, and whether it is reversed, is
// chosen from the points (the leftmost point's polygon whose normal is most
// aligned with x). Everything else in that traversal is topology, which the
// passes never change. So the orientation found by one run of the filter
// holds for as long as the seeds are the same: each pass only finds the seeds
// as the filter would, and while they match it forms the polygon normals with
// vtkPolygon::ComputeNormal and their float sums at the points in polygon
// order, normalised as the filter does.
//
// On a part of triangles where every edge joins at most two, and that the
// filter left consistently oriented, the traversal can end in only two ways,
// one the reverse of the other: there the seed may move to another polygon,
// and only which way it ends up facing counts. Elsewhere the seed must stay.
// Such a part that the file already winds consistently (the usual case) needs
// no run of the filter at all, not even on the first pass: the traversal
// reverses each of its polygons exactly when it reverses the seed. The filter
// itself runs on the first pass of any other mesh, whenever the seeds no
// longer give a known orientation, and whenever they cannot be told for
// certain (points of equal x that would each seed a part, where the filter's
// queue order decides).
//
// The set-up (the polygons' points, each point's polygons, the parts) and
// every pass's normals are spread over the threads; the result never
// depends on their number.
//
// Each point's polygons (4 bytes for every corner of every polygon, and 4 a
// point) are kept for the whole run unless the caller would rather hold less:
// then a pass takes the polygons in blocks, in order, and adds each block's
// normals to its points' sums as it goes (the same sums, in the same order),
// and the few points whose polygons a pass asks for (those that seed the
// parts) are found by going over the polygons.
#ifndef VELMORA_PASS_NORMALS_H
#define VELMORA_PASS_NORMALS_H

#include "vtkCellArray.h"
#include "vtkDataArray.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <cstdint>
#include <vector>

class PassNormals
{
public:
  // For meshes with the polygons of inputMesh (kept, never written), set up
  // on up to threads threads; with keepLinks false, each point's polygons
  // are let go after the set-up (less memory, passes a little slower on
  // many threads, the same bits).
  explicit PassNormals(vtkPolyData* inputMesh, int threads = 1, bool keepLinks = true);

  // The point normals of mesh, one per point, on up to threads threads. A
  // mesh with other polygons, or with triangle strips, is handed to the filter.
  vtkSmartPointer<vtkDataArray> Compute(vtkPolyData* mesh, int threads);

  // The polygons oriented as the filter leaves them for the last Compute
  // (the input's own array when none is reversed), on up to threads
  // threads; null when that Compute ran the filter.
  vtkSmartPointer<vtkCellArray> OrientedPolys(int threads) const;

  // How many times the filter has run.
  int FilterRuns() const { return this->Filtered; }

private:
  // A part's seed polygon and whether the filter reverses it; Cell is
  // UINT32_MAX for a part the filter finds no seed for.
  struct Seed
  {
    std::uint32_t Cell = UINT32_MAX;
    bool Reverse = false;
    bool operator==(const Seed& other) const
    {
      return this->Cell == other.Cell && this->Reverse == other.Reverse;
    }
  };
  using Seeds = std::vector<Seed>; // one per part

  void BuildLinks(int threads);
  void DropLinks();
  void CellsOfPoints(const std::uint32_t* points, std::size_t count, int threads,
    std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& cells) const;
  bool FindSeeds(vtkPoints* points, Seeds& seeds, int threads) const;
  bool SeedAt(vtkPoints* points, const std::uint32_t* cells, std::size_t count,
    const std::vector<char>& seeded, Seed& seed) const;
  bool PartTurns(const Seeds& seeds, std::vector<char>& turned) const;
  vtkSmartPointer<vtkDataArray> RunFilter(vtkPolyData* mesh, int threads);
  bool LearnOrientation(vtkCellArray* oriented, int threads);
  bool OrientAsInput(const Seeds& seeds, int threads);
  bool Consistent(std::uint32_t c, bool asFiltered) const;
  vtkSmartPointer<vtkDataArray> FromOrientation(
    vtkPoints* points, const std::vector<char>& turned, int threads);
  void SumsByLinks(vtkPoints* points, const float* xyz, const std::vector<char>& turned,
    float* sums, int threads) const;
  void SumsByBlocks(vtkPoints* points, const float* xyz, const std::vector<char>& turned,
    float* sums, int threads) const;
  void CellNormal(vtkPoints* points, const float* xyz, vtkIdType c, bool reverse,
    std::vector<vtkIdType>& ids, float normal[3]) const;

  // Where polygon c's points start in CellPoints; its part.
  std::uint32_t Start(vtkIdType c) const
  {
    return this->CellStarts.empty() ? static_cast<std::uint32_t>(3 * c) : this->CellStarts[c];
  }
  std::uint32_t PartOf(vtkIdType c) const { return this->Part.empty() ? 0 : this->Part[c]; }

  vtkSmartPointer<vtkCellArray> Polys;
  bool Usable = false; // only polygons of three or more points
  bool KeepLinks = true;
  vtkIdType Cells = 0;
  vtkIdType Points = 0;
  std::vector<std::uint32_t> CellStarts; // one more than the polygons; none for triangles only
  const vtkIdType* CellPoints = nullptr; // the input's point ids, polygon after polygon:
                                         // its own connectivity, or else OwnedPoints
  std::vector<vtkIdType> OwnedPoints;
  std::vector<std::uint32_t> LinkStarts; // one more than the points; none once let go
  std::vector<std::uint32_t> LinkCells;  // each point's polygons, in polygon order
  std::vector<std::uint32_t> Part;       // each polygon's edge-connected part; none for one part
  std::uint32_t PartCount = 0;
  std::vector<char> Simple;          // per part: triangles, edges joining at most two
  std::vector<char> InputConsistent; // per part: Simple, consistent as the file gives it

  bool Known = false; // the orientation below is the filter's for KnownSeeds
  Seeds KnownSeeds;
  std::vector<char> Reversed; // per polygon, reversed against the input
  std::vector<char> Flexible; // per part: Simple and left consistent by the filter
  int Filtered = 0;
  std::vector<char> LastTurned; // per part, for the last Compute; empty after the filter
};

#endif
