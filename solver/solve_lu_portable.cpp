/*
 * Gives the shared column solver a vector type of four doubles and exposes the single and batch
 * entry points built on it. With SSE2 that type is a pair of two-double registers; elsewhere the
 * plain-loop type takes the same name, so the entry points read alike on either target.
 */
#include "solver/solve_lu_columns.h"
#include "solver/solve_lu_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include "solver/solve_lu_loop_vec.h"
#endif

namespace
{
#if defined(__SSE2__)
// Four doubles as two SSE2 registers, every x86-64 processor has them.
struct PortableVec
{
  static constexpr int Width = 4;
  using Half = PortableVec;

  struct Lanes
  {
    __m128d Low;
    __m128d High;
  };

  static Lanes Zero() { return { _mm_setzero_pd(), _mm_setzero_pd() }; }
  // p must be 16-byte aligned, as in Store, because these are the aligned forms.
  static Lanes Load(const double* p) { return { _mm_load_pd(p), _mm_load_pd(p + 2) }; }

  static void Store(double* p, const Lanes& x)
  {
    _mm_store_pd(p, x.Low);
    _mm_store_pd(p + 2, x.High);
  }

  static Lanes Widen(const float* p, int lanes)
  {
    if (lanes == 4)
    {
      const __m128 f = _mm_loadu_ps(p);
      return { _mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f)) };
    }
    // A short load copies just the lanes asked for, so nothing past p[lanes - 1] is read: with
    // lanes 3, the fourth lane is 0.0.
    float padded[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    for (int l = 0; l < lanes; ++l)
    {
      padded[l] = p[l];
    }
    return Widen(padded, 4);
  }

  static Lanes Splat(const float* p)
  {
    const __m128d v = _mm_set1_pd(Wide(*p));
    return { v, v };
  }

  static Lanes MulAdd(const Lanes& acc, const Lanes& a, const Lanes& b)
  {
    // With widened floats the product needs at most 48 bits and is exact in a double, so only the
    // addition rounds.
    return { _mm_add_pd(acc.Low, _mm_mul_pd(a.Low, b.Low)),
      _mm_add_pd(acc.High, _mm_mul_pd(a.High, b.High)) };
  }

  static void Splat4(const float* p, Lanes* out)
  {
    for (int l = 0; l < 4; ++l)
    {
      out[l] = Splat(p + l);
    }
  }

  static double MulAddOne(double acc, double a, double b) { return acc + a * b; }

  static Lanes Finish(const Lanes& x, const Lanes& acc)
  {
    return { _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(x.Low, acc.Low))),
      _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(x.High, acc.High))) };
  }
};
#else
using PortableVec = LoopVec;
#endif
}

int SolveLUPortable(float* A, float* b, int m, float* q0)
{
  return SolveLUColumns<PortableVec>(A, b, m, q0);
}

void SolveLUBatchPortable(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  SolveLUColumnsBatch<PortableVec>(A, b, count, m, q0, results);
}
