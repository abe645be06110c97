// Built with AVX2 enabled on x86 (see CMakeLists.txt); run only after the
// processor has been asked.
#include "solve_lu_columns.h"
#include "solve_lu_paths.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace
{
// Four rows to a register: four floats of each row widened at once, then the
// 4 x 4 block turned so that each register holds one k for the four rows.
template <int Quads>
void AccumulateQuads(const float* row, std::size_t stride, const float* q, int count, double* s)
{
  __m256d acc[Quads];
  for (int p = 0; p < Quads; ++p)
  {
    acc[p] = _mm256_setzero_pd();
  }
  int k = 0;
  for (; k + 4 <= count; k += 4)
  {
    const __m256d q0 = _mm256_set1_pd(Wide(q[k]));
    const __m256d q1 = _mm256_set1_pd(Wide(q[k + 1]));
    const __m256d q2 = _mm256_set1_pd(Wide(q[k + 2]));
    const __m256d q3 = _mm256_set1_pd(Wide(q[k + 3]));
    for (int p = 0; p < Quads; ++p)
    {
      const float* r0 = row + 4 * p * stride + k;
      const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(r0));
      const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(r0 + stride));
      const __m256d c = _mm256_cvtps_pd(_mm_loadu_ps(r0 + 2 * stride));
      const __m256d d = _mm256_cvtps_pd(_mm_loadu_ps(r0 + 3 * stride));
      const __m256d ab02 = _mm256_unpacklo_pd(a, b);
      const __m256d ab13 = _mm256_unpackhi_pd(a, b);
      const __m256d cd02 = _mm256_unpacklo_pd(c, d);
      const __m256d cd13 = _mm256_unpackhi_pd(c, d);
      acc[p] = _mm256_add_pd(acc[p], _mm256_mul_pd(_mm256_permute2f128_pd(ab02, cd02, 0x20), q0));
      acc[p] = _mm256_add_pd(acc[p], _mm256_mul_pd(_mm256_permute2f128_pd(ab13, cd13, 0x20), q1));
      acc[p] = _mm256_add_pd(acc[p], _mm256_mul_pd(_mm256_permute2f128_pd(ab02, cd02, 0x31), q2));
      acc[p] = _mm256_add_pd(acc[p], _mm256_mul_pd(_mm256_permute2f128_pd(ab13, cd13, 0x31), q3));
    }
  }
  for (; k < count; ++k)
  {
    const __m256d qk = _mm256_set1_pd(Wide(q[k]));
    for (int p = 0; p < Quads; ++p)
    {
      const float* r0 = row + 4 * p * stride + k;
      const __m256d abcd =
        _mm256_set_pd(Wide(r0[3 * stride]), Wide(r0[2 * stride]), Wide(r0[stride]), Wide(r0[0]));
      acc[p] = _mm256_add_pd(acc[p], _mm256_mul_pd(abcd, qk));
    }
  }
  for (int p = 0; p < Quads; ++p)
  {
    _mm256_storeu_pd(s + 4 * p, acc[p]);
  }
}

struct Avx2Kernel
{
  static constexpr int WideRows = 16;

  template <int Rows>
  static void Accumulate(const float* row, std::size_t stride, const float* q, int count, double* s)
  {
    if constexpr (Rows % 4 == 0)
    {
      AccumulateQuads<Rows / 4>(row, stride, q, count, s);
    }
    else
    {
      AccumulatePairs<Rows>(row, stride, q, count, s);
    }
  }
};
}

int SolveLUAvx2(float* A, float* b, int m, float* q0)
{
  return SolveLUColumns<Avx2Kernel>(A, b, m, q0);
}

bool SolveLUHasAvx2()
{
  return __builtin_cpu_supports("avx2");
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
