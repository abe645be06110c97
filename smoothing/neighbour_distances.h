// The two inner loops of the nearest-point search, with a portable variant
// and an AVX2 one, which the search runs where the processor has AVX2.
//
// Squared distances are formed exactly as vtkMath::Distance2BetweenPoints
// forms them from float points: each coordinate widened to double, then
// (dx * dx + dy * dy) + dz * dz with every product and sum rounded on its own.
#ifndef VELMORA_NEIGHBOUR_DISTANCES_H
#define VELMORA_NEIGHBOUR_DISTANCES_H

#include <cstdint>

// Room past the last entry written that AppendNearer may also write.
constexpr int AppendSpill = 4;

// Appends, in order, each of the count points listed (ids into points, three
// floats a point) that lies nearer to query than threshold: its squared
// distance to distances and its id to ids. Returns how many were appended.
// Entries up to AppendSpill past those appended may be written too.
int AppendNearer(const double query[3], const float* points, const std::uint32_t* listed, int count,
  double threshold, double* distances, std::uint32_t* ids);
int AppendNearerPortable(const double query[3], const float* points, const std::uint32_t* listed,
  int count, double threshold, double* distances, std::uint32_t* ids);
int AppendNearerAvx2(const double query[3], const float* points, const std::uint32_t* listed,
  int count, double threshold, double* distances, std::uint32_t* ids);

// Places each of the count candidates whose rank (how many candidates are
// nearer) is below keep at that rank in keptDistances and keptIds; two as
// near as each other share a rank. Reads up to 3 distances past count, which
// must be no nearer than any candidate.
void PlaceByRank(const double* distances, const std::uint32_t* ids, int count, int keep,
  double* keptDistances, std::uint32_t* keptIds);
void PlaceByRankPortable(const double* distances, const std::uint32_t* ids, int count, int keep,
  double* keptDistances, std::uint32_t* keptIds);
void PlaceByRankAvx2(const double* distances, const std::uint32_t* ids, int count, int keep,
  double* keptDistances, std::uint32_t* keptIds);

// Whether the processor runs the AVX2 variants (false where they were not
// built).
bool NeighbourDistancesHaveAvx2();

#endif
