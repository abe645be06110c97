/*
 * Fills the kernel rows of the interpolation matrix by the widest route the processor offers.
 * FillKernelRows picks between the AVX2 variant and the portable one, and both run the same row
 * loop with their own Entries. The variants keep the same order of double operations, so the
 * choice affects speed and not the entries.
 */
#include "solver/assemble_kernel.h"

#include "solver/assemble_kernel_paths.h"
#include "solver/assemble_kernel_rows.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
#if defined(__SSE2__)
// Two entries to an SSE2 register of doubles.
struct Sse2Entries
{
  static constexpr int Width = 2;

  static __m128d Widened(const float* p)
  {
    // Two floats need not sit at a double's alignment: an unaligned 64-bit load.
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }

  static void Entries(
    const float* x, const float* y, const float* z, double xi, double yi, double zi, float* out)
  {
    const __m128d dx = _mm_sub_pd(_mm_set1_pd(xi), Widened(x));
    const __m128d dy = _mm_sub_pd(_mm_set1_pd(yi), Widened(y));
    const __m128d dz = _mm_sub_pd(_mm_set1_pd(zi), Widened(z));
    const __m128d squared =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    const __m128d r = _mm_sqrt_pd(squared);
    const __m128d t = _mm_sub_pd(_mm_set1_pd(1.0), r);
    // The comparison is false for a NaN distance, so its mask is all zero bits and the entry
    // becomes 0, as in the scalar branch.
    const __m128d within = _mm_cmplt_pd(r, _mm_set1_pd(KernelCutoffDistance));
    const __m128d kernel = _mm_and_pd(_mm_mul_pd(t, t), within);
    // Stores exactly two floats; the upper half of the converted register is not written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(_mm_cvtpd_ps(kernel)));
  }
};
using PortableEntries = Sse2Entries;
#else
struct ScalarEntries
{
  static constexpr int Width = 1;

  static void Entries(
    const float* x, const float* y, const float* z, double xi, double yi, double zi, float* out)
  {
    const double dx = xi - static_cast<double>(*x);
    const double dy = yi - static_cast<double>(*y);
    const double dz = zi - static_cast<double>(*z);
    // Distance 3 gives (1 - 3)^2 = 4, while distance 100 already gives 0.
    const double r = std::sqrt((dx * dx + dy * dy) + dz * dz);
    *out = r < KernelCutoffDistance ? static_cast<float>((1.0 - r) * (1.0 - r)) : 0.0f;
  }
};
using PortableEntries = ScalarEntries;
#endif

bool UseAvx2()
{
  // The processor is asked once, on the first call; initialisation of a local static is
  // thread-safe, so concurrent vertex threads may arrive here together.
  static const bool use = FillKernelRowsHasAvx2();
  return use;
}
}

void FillKernelRowsPortable(float* M, int m)
{
  FillKernelRowsWith<PortableEntries>(M, m);
}

void FillKernelRows(float* M, int m)
{
  if (UseAvx2())
  {
    FillKernelRowsAvx2(M, m);
  }
  else
  {
    FillKernelRowsPortable(M, m);
  }
}
