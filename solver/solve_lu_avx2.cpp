// Built with AVX2 and FMA enabled on x86 (see CMakeLists.txt); run only after
// the processor has been asked.
#include "solve_lu_columns.h"
#include "solve_lu_paths.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace
{
struct Avx2Vec
{
  static __m256d Zero() { return _mm256_setzero_pd(); }
  static __m256d Load(const double* p) { return _mm256_load_pd(p); }
  static void Store(double* p, __m256d x) { _mm256_store_pd(p, x); }

  static __m256d Widen(const float* p, int lanes)
  {
    if (lanes == 4)
    {
      return _mm256_cvtps_pd(_mm_loadu_ps(p));
    }
    const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(lanes), _mm_setr_epi32(0, 1, 2, 3));
    return _mm256_cvtps_pd(_mm_maskload_ps(p, mask));
  }

  static __m256d Splat(const float* p) { return _mm256_cvtps_pd(_mm_broadcast_ss(p)); }

  // A fused multiply-add on purpose: a and b are widened floats, so a * b is
  // exact and the one rounding is the rounding of the sum.
  static __m256d MulAdd(__m256d acc, __m256d a, __m256d b) { return _mm256_fmadd_pd(a, b, acc); }

  static __m256d Finish(__m256d x, __m256d acc)
  {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sub_pd(x, acc)));
  }
};
}

int SolveLUAvx2(float* A, float* b, int m, float* q0)
{
  return SolveLUColumns<Avx2Vec>(A, b, m, q0);
}

bool SolveLUHasAvx2()
{
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#else

int SolveLUAvx2(float* A, float* b, int m, float* q0)
{
  return SolveLUPortable(A, b, m, q0);
}

bool SolveLUHasAvx2()
{
  return false;
}

#endif
