// Built with AVX2 enabled on x86 (see CMakeLists.txt); run only after the
// processor has been asked.
#include "smoothing/neighbour_distances.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace
{
// For each 4-bit mask of lanes kept, the 32-bit lanes of four doubles that
// bring the kept ones to the front, then the 32-bit lanes for four ids.
struct Compaction
{
  // Two entries a double, because the permutation across the whole register moves 32-bit lanes.
  int Doubles[16][8];
  int Ids[16][4];
};

constexpr Compaction MakeCompaction()
{
  Compaction c{};
  for (int mask = 0; mask < 16; ++mask)
  {
    int to = 0;
    for (int lane = 0; lane < 4; ++lane)
    {
      if (mask & (1 << lane))
      {
        // Mask 10 keeps lanes 1 and 3: Doubles begins 2, 3, 6, 7 and Ids 1, 3. The places left at
        // 0 only repeat lane 0 behind the kept ones.
        c.Doubles[mask][2 * to] = 2 * lane;
        c.Doubles[mask][2 * to + 1] = 2 * lane + 1;
        c.Ids[mask][to] = lane;
        ++to;
      }
    }
  }
  return c;
}

constexpr Compaction Compactions = MakeCompaction();
}

// Takes four points a step and leaves the last count % 4 to the portable variant, which goes on
// appending where the loop stopped.
int AppendNearerAvx2(const double query[3], const float* points, const std::uint32_t* listed,
  int count, double threshold, double* distances, std::uint32_t* ids)
{
  const __m256d qx = _mm256_set1_pd(query[0]);
  const __m256d qy = _mm256_set1_pd(query[1]);
  const __m256d qz = _mm256_set1_pd(query[2]);
  const __m256d limit = _mm256_set1_pd(threshold);
  int appended = 0;
  int s = 0;
  for (; s + 4 <= count; s += 4)
  {
    const __m128i id = _mm_loadu_si128(reinterpret_cast<const __m128i*>(listed + s));
    // Widened to 64 bits before tripling, since three times a 32-bit id may not fit in 32 bits;
    // the gathers then scale by 4 bytes a float.
    const __m256i wide = _mm256_cvtepu32_epi64(id);
    const __m256i at = _mm256_add_epi64(_mm256_add_epi64(wide, wide), wide);
    const __m256d dx = _mm256_sub_pd(qx, _mm256_cvtps_pd(_mm256_i64gather_ps(points, at, 4)));
    const __m256d dy = _mm256_sub_pd(qy, _mm256_cvtps_pd(_mm256_i64gather_ps(points + 1, at, 4)));
    const __m256d dz = _mm256_sub_pd(qz, _mm256_cvtps_pd(_mm256_i64gather_ps(points + 2, at, 4)));
    // Products and sums are separate, not fused, to round as the portable variant does.
    const __m256d d = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
    // Strict and ordered: a distance equal to the limit, or NaN, is dropped, as by the portable d
    // < threshold.
    const int mask = _mm256_movemask_pd(_mm256_cmp_pd(d, limit, _CMP_LT_OQ));
    const __m256i toFront =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Compactions.Doubles[mask]));
    // All four lanes are stored whatever the mask, so up to four entries past those kept are
    // written, hence AppendSpill; the next step overwrites them.
    _mm256_storeu_pd(distances + appended,
      _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(d), toFront)));
    const __m128i idsToFront =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(Compactions.Ids[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ids + appended),
      _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(id), idsToFront)));
    appended += __builtin_popcount(static_cast<unsigned>(mask));
  }
  return appended +
    AppendNearerPortable(
      query, points, listed + s, count - s, threshold, distances + appended, ids + appended);
}

void PlaceByRankAvx2(const double* distances, const std::uint32_t* ids, int count, int keep,
  double* keptDistances, std::uint32_t* keptIds)
{
  for (int s = 0; s < count; s += 4)
  {
    // Reads past count when it is not a multiple of 4: with count 5 the second step loads
    // distances 4 to 7 and uses only the first lane.
    const __m256d d = _mm256_loadu_pd(distances + s);
    __m256i nearer = _mm256_setzero_si256();
    for (int j = 0; j < count; ++j)
    {
      const __m256d other = _mm256_broadcast_sd(distances + j);
      nearer = _mm256_sub_epi64(nearer, _mm256_castpd_si256(_mm256_cmp_pd(other, d, _CMP_LT_OQ)));
    }
    alignas(32) long long ranks[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ranks), nearer);
    const int lanes = count - s < 4 ? count - s : 4;
    for (int lane = 0; lane < lanes; ++lane)
    {
      const int rank = static_cast<int>(ranks[lane]);
      if (rank < keep)
      {
        keptDistances[rank] = distances[s + lane];
        keptIds[rank] = ids[s + lane];
      }
    }
  }
}

// Compiling with AVX2 says nothing of the processor this runs on, so it is asked here.
bool NeighbourDistancesHaveAvx2()
{
  return __builtin_cpu_supports("avx2");
}

#else

// Keeps the name defined in builds without AVX2; the dispatch does not come here, as
// NeighbourDistancesHaveAvx2 then returns false.
int AppendNearerAvx2(const double query[3], const float* points, const std::uint32_t* listed,
  int count, double threshold, double* distances, std::uint32_t* ids)
{
  return AppendNearerPortable(query, points, listed, count, threshold, distances, ids);
}

void PlaceByRankAvx2(const double* distances, const std::uint32_t* ids, int count, int keep,
  double* keptDistances, std::uint32_t* keptIds)
{
  PlaceByRankPortable(distances, ids, count, keep, keptDistances, keptIds);
}

bool NeighbourDistancesHaveAvx2()
{
  return false;
}

#endif
