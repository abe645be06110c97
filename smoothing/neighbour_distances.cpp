/*
 * Filters listed points by squared distance to a query and places candidates by rank, in a variant
 * chosen at run time. AppendNearer and PlaceByRank ask UseAvx2 and forward their arguments
 * unchanged. The portable variants also serve processors and builds without AVX2.
 */
#include "smoothing/neighbour_distances.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
// The processor is asked on the first call only; later calls read the stored answer.
bool UseAvx2()
{
  static const bool use = NeighbourDistancesHaveAvx2();
  return use;
}
}

int AppendNearer(const double query[3], const float* points, const std::uint32_t* listed, int count,
  double threshold, double* distances, std::uint32_t* ids)
{
  if (UseAvx2())
  {
    return AppendNearerAvx2(query, points, listed, count, threshold, distances, ids);
  }
  return AppendNearerPortable(query, points, listed, count, threshold, distances, ids);
}

int AppendNearerPortable(const double query[3], const float* points, const std::uint32_t* listed,
  int count, double threshold, double* distances, std::uint32_t* ids)
{
  int appended = 0;
  for (int s = 0; s < count; ++s)
  {
    const std::uint32_t id = listed[s];
    const float* p = points + 3 * static_cast<std::size_t>(id);
    const double dx = query[0] - static_cast<double>(p[0]);
    const double dy = query[1] - static_cast<double>(p[1]);
    const double dz = query[2] - static_cast<double>(p[2]);
    const double d = (dx * dx + dy * dy) + dz * dz;
    // Written before it is known to be near enough, which spares a branch; the next entry
    // overwrites a rejected one. With threshold 4, distances 5, 1, 7 leave 1 in the first place
    // and return 1.
    distances[appended] = d;
    ids[appended] = id;
    appended += d < threshold;
  }
  return appended;
}

void PlaceByRank(const double* distances, const std::uint32_t* ids, int count, int keep,
  double* keptDistances, std::uint32_t* keptIds)
{
  if (UseAvx2())
  {
    PlaceByRankAvx2(distances, ids, count, keep, keptDistances, keptIds);
    return;
  }
  PlaceByRankPortable(distances, ids, count, keep, keptDistances, keptIds);
}

void PlaceByRankPortable(const double* distances, const std::uint32_t* ids, int count, int keep,
  double* keptDistances, std::uint32_t* keptIds)
{
  for (int s = 0; s < count; ++s)
  {
    const double d = distances[s];
#ifdef __SSE2__
    const __m128d dd = _mm_set1_pd(d);
    __m128i nearer = _mm_setzero_si128();
    for (int j = 0; j < count; j += 2)
    {
      // A true comparison is all ones, -1 as an integer, so subtracting it counts one. An odd
      // count reads one distance past the end, which would raise ranks if it were nearer.
      nearer =
        _mm_sub_epi64(nearer, _mm_castpd_si128(_mm_cmplt_pd(_mm_loadu_pd(distances + j), dd)));
    }
    const int rank =
      _mm_cvtsi128_si32(nearer) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(nearer, nearer));
#else
    int rank = 0;
    for (int j = 0; j < count; ++j)
    {
      rank += distances[j] < d;
    }
#endif
    if (rank < keep)
    {
      // Distances 4, 1, 4 get ranks 1, 0, 1: the later 4 overwrites the earlier and place 2 stays
      // untouched, which is how GridSearch sees a tie.
      keptDistances[rank] = d;
      keptIds[rank] = ids[s];
    }
  }
}
