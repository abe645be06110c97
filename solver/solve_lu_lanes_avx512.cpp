// Several systems of one order solved at once, eight systems to the lanes of
// an AVX-512 register of doubles (solver/solve_lu_lanes_body.h has the solve
// and why it is exact; its floats take AVX registers of eight). Built with
// AVX-512F enabled on x86 (see CMakeLists.txt); run only after the processor
// has been asked.
#include "solver/singularity_ratio.h"
#include "solver/solve_lu.h"
#include "solver/solve_lu_paths.h"

#if defined(__AVX512F__)
#include <immintrin.h>

#include <cstddef>

namespace
{
constexpr int Lanes = 8;
// Two registers: as fast as three in the measurements (bench_solver's
// SolveLULanesAvx512), with two thirds of the block on the stack.
constexpr int MostRegisters = 2;

using V = __m512d;
using F = __m256;

inline V VZero()
{
  return _mm512_setzero_pd();
}
inline V VSet(double x)
{
  return _mm512_set1_pd(x);
}
inline V VSub(V a, V b)
{
  return _mm512_sub_pd(a, b);
}
inline V VMul(V a, V b)
{
  return _mm512_mul_pd(a, b);
}
inline V VDiv(V a, V b)
{
  return _mm512_div_pd(a, b);
}
// acc + a * b, one rounding: a and b are widened floats, so a * b is exact.
inline V MulAdd(V acc, V a, V b)
{
  return _mm512_fmadd_pd(a, b, acc);
}
// The conversions in their zero-masked forms with every lane set: the same
// instruction, where GCC 12's unmasked forms warn of the undefined register
// they start from.
inline F Narrow(V x)
{
  return _mm512_maskz_cvtpd_ps(static_cast<__mmask8>(0xff), x);
}
inline V WidenF(F x)
{
  return _mm512_maskz_cvtps_pd(static_cast<__mmask8>(0xff), x);
}
inline F FLoad(const float* p)
{
  return _mm256_load_ps(p);
}
inline void FStore(float* p, F x)
{
  _mm256_store_ps(p, x);
}
inline F FZero()
{
  return _mm256_setzero_ps();
}
inline F FSet(float x)
{
  return _mm256_set1_ps(x);
}
inline F FAdd(F a, F b)
{
  return _mm256_add_ps(a, b);
}
inline F FAbs(F x)
{
  return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
}
inline F FGreater(F a, F b)
{
  return _mm256_cmp_ps(a, b, _CMP_GT_OS);
}
inline F FEqual(F a, F b)
{
  return _mm256_cmp_ps(a, b, _CMP_EQ_OQ);
}
inline F FLess(F a, F b)
{
  return _mm256_cmp_ps(a, b, _CMP_LT_OS);
}
inline F FOr(F a, F b)
{
  return _mm256_or_ps(a, b);
}
inline F FAnd(F a, F b)
{
  return _mm256_and_ps(a, b);
}
inline F FBlend(F a, F b, F mask)
{
  return _mm256_blendv_ps(a, b, mask);
}
inline void FToInts(F x, int* out)
{
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtps_epi32(x));
}
inline int BelowMask(V h, V limit)
{
  return static_cast<int>(_mm512_cmp_pd_mask(h, limit, _CMP_NGE_UQ));
}

#include "solver/solve_lu_lanes_body.h"
}

void SolveLULanesAvx512(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results, bool factors)
{
  static_assert(MostRegisters * Lanes == SolveLUBatchWidth, "the batch's width");
  SolveLanes(A, b, count, m, q0, results, factors);
}

bool SolveLUHasAvx512()
{
  return __builtin_cpu_supports("avx512f");
}

#else

void SolveLULanesAvx512(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results, bool factors)
{
  SolveLULanesAvx2(A, b, count, m, q0, results, factors);
}

bool SolveLUHasAvx512()
{
  return false;
}

#endif
