// Several systems of one order solved at once, four systems to the lanes of
// an AVX2 register of doubles (solver/solve_lu_lanes_body.h has the solve and
// why it is exact). Built with AVX2 and FMA enabled on x86 (see
// CMakeLists.txt); run only after the processor has been asked.
#include "solver/singularity_ratio.h"
#include "solver/solve_lu.h"
#include "solver/solve_lu_paths.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include <cstddef>

namespace
{
constexpr int Lanes = 4;
constexpr int MostRegisters = 3;

using V = __m256d;
using F = __m128;

inline V VZero()
{
  return _mm256_setzero_pd();
}
inline V VSet(double x)
{
  return _mm256_set1_pd(x);
}
inline V VSub(V a, V b)
{
  return _mm256_sub_pd(a, b);
}
inline V VMul(V a, V b)
{
  return _mm256_mul_pd(a, b);
}
inline V VDiv(V a, V b)
{
  return _mm256_div_pd(a, b);
}
// acc + a * b, one rounding: a and b are widened floats, so a * b is exact.
inline V MulAdd(V acc, V a, V b)
{
  return _mm256_fmadd_pd(a, b, acc);
}
inline F Narrow(V x)
{
  return _mm256_cvtpd_ps(x);
}
inline V WidenF(F x)
{
  return _mm256_cvtps_pd(x);
}
inline F FLoad(const float* p)
{
  return _mm_load_ps(p);
}
inline void FStore(float* p, F x)
{
  _mm_store_ps(p, x);
}
inline F FZero()
{
  return _mm_setzero_ps();
}
inline F FSet(float x)
{
  return _mm_set1_ps(x);
}
inline F FAdd(F a, F b)
{
  return _mm_add_ps(a, b);
}
inline F FAbs(F x)
{
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}
inline F FGreater(F a, F b)
{
  return _mm_cmpgt_ps(a, b);
}
inline F FEqual(F a, F b)
{
  return _mm_cmpeq_ps(a, b);
}
inline F FLess(F a, F b)
{
  return _mm_cmplt_ps(a, b);
}
inline F FOr(F a, F b)
{
  return _mm_or_ps(a, b);
}
inline F FAnd(F a, F b)
{
  return _mm_and_ps(a, b);
}
inline F FBlend(F a, F b, F mask)
{
  return _mm_blendv_ps(a, b, mask);
}
inline void FToInts(F x, int* out)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvtps_epi32(x));
}
inline int BelowMask(V h, V limit)
{
  return _mm256_movemask_pd(_mm256_cmp_pd(h, limit, _CMP_NGE_UQ));
}

#include "solver/solve_lu_lanes_body.h"
}

void SolveLULanesAvx2(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results, bool factors)
{
  static_assert(MostRegisters * Lanes <= SolveLUBatchWidth, "the batch's width");
  SolveLanes(A, b, count, m, q0, results, factors);
}

#else

void SolveLULanesAvx2(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results, bool)
{
  SolveLUBatchPortable(A, b, count, m, q0, results);
}

#endif
