// Built with AVX2 enabled on x86 (see CMakeLists.txt); run only after the
// processor has been asked.
#include "solver/assemble_kernel_paths.h"
#include "solver/assemble_kernel_rows.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace
{
// Four entries to an AVX register of doubles.
struct Avx2Entries
{
  // The last call of a row starts at column n - 1 at the latest, so it reaches column n + 2 at
  // most, still inside the row's four polynomial columns.
  static constexpr int Width = 4;

  static void Entries(
    const float* x, const float* y, const float* z, double xi, double yi, double zi, float* out)
  {
    // Rows start at column i + 1, whatever its alignment, hence the unaligned loads.
    const __m256d dx = _mm256_sub_pd(_mm256_set1_pd(xi), _mm256_cvtps_pd(_mm_loadu_ps(x)));
    const __m256d dy = _mm256_sub_pd(_mm256_set1_pd(yi), _mm256_cvtps_pd(_mm_loadu_ps(y)));
    const __m256d dz = _mm256_sub_pd(_mm256_set1_pd(zi), _mm256_cvtps_pd(_mm_loadu_ps(z)));
    const __m256d squared = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
    const __m256d r = _mm256_sqrt_pd(squared);
    const __m256d t = _mm256_sub_pd(_mm256_set1_pd(1.0), r);
    // An ordered comparison: NaN yields false and the entry is masked to 0.
    const __m256d within = _mm256_cmp_pd(r, _mm256_set1_pd(KernelCutoffDistance), _CMP_LT_OQ);
    const __m256d kernel = _mm256_and_pd(_mm256_mul_pd(t, t), within);
    _mm_storeu_ps(out, _mm256_cvtpd_ps(kernel));
  }
};
}

void FillKernelRowsAvx2(float* M, int m)
{
  FillKernelRowsWith<Avx2Entries>(M, m);
}

bool FillKernelRowsHasAvx2()
{
  return __builtin_cpu_supports("avx2");
}

#else

// Without AVX2 in the build, both functions still exist, so the dispatch links unchanged and takes
// the portable path.
void FillKernelRowsAvx2(float* M, int m)
{
  FillKernelRowsPortable(M, m);
}

bool FillKernelRowsHasAvx2()
{
  return false;
}

#endif
