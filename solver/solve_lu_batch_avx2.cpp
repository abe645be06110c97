// Built with AVX2 and FMA enabled on x86 (see CMakeLists.txt); run only after
// the processor has been asked.
//
// The four systems are interleaved, element (i, k) of system l at
// X[(i * m + k) * 4 + l] as a double, so that one register holds the same
// element of all four. The elimination is the left-looking one of SolveLU,
// column by column, in panels of four columns: a panel's rows above it take
// the terms of every earlier column with the four columns' chains side by side,
// then each column is finished (its own panel's terms, pivot search, exchange,
// scaling) and written back into X. Every lane does its own row exchanges. A
// lane whose system is refused as singular is solved again on its own from its
// untouched input, so that it leaves exactly what SolveLU leaves.
#include "solve_lu_batch.h"

#include "solve_lu.h"
#include "solve_lu_paths.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace
{
constexpr int Lanes = SolveLUBatchWidth;
// Columns to a panel, and the largest order the buffers on the stack hold.
constexpr int PanelWidth = 4;
constexpr int MaxRows = SolveLUBatchMaxOrder;

inline double SingularityRatio()
{
  const std::uint32_t bits = 0x26901D7Du;
  float ratio;
  std::memcpy(&ratio, &bits, sizeof ratio);
  return ratio;
}

using V = __m256d;

inline V Get(const double* p)
{
  return _mm256_load_pd(p);
}

inline V Round(V x)
{
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

// acc + a * b: a and b hold floats, so the product is exact in double and the
// one rounding is the sum's, as in the separate product and sum.
inline V MulAdd(V acc, V a, V b)
{
  return _mm256_fmadd_pd(a, b, acc);
}

// Columns x[0..P-1], each m rows of four lanes, brought up to date with the
// terms k in [begin, end): rows begin..end-1 (from row 1) are finished in
// turn, row i as round(x[i] - acc[i] - terms begin..i-1), and every row from
// end on takes the terms into its accumulator. Each accumulator gets its terms
// in increasing k, as soon as the value each multiplies is final and four at
// a time, so the chain is one multiply-add, one subtraction and one rounding
// per row; the P columns run their chains side by side.
template <int P>
void Eliminate(const double* L, std::size_t rowStride, V* const x[P], V* const acc[P], int m, int begin, int end)
{
  for (int k0 = begin; k0 < end; k0 += 4)
  {
    const int k1 = k0 + 4 < end ? k0 + 4 : end;
    for (int i = k0 > 0 ? k0 : 1; i < k1; ++i)
    {
      const double* row = L + static_cast<std::size_t>(i) * rowStride;
      for (int c = 0; c < P; ++c)
      {
        V sum = acc[c][i];
        for (int k = k0; k < i; ++k)
        {
          sum = MulAdd(sum, Get(row + Lanes * k), x[c][k]);
        }
        x[c][i] = Round(_mm256_sub_pd(x[c][i], sum));
      }
    }
    if (k1 - k0 == 4)
    {
      for (int i = k1; i < m; ++i)
      {
        const double* row = L + static_cast<std::size_t>(i) * rowStride + Lanes * k0;
        const V l0 = Get(row);
        const V l1 = Get(row + Lanes);
        const V l2 = Get(row + 2 * Lanes);
        const V l3 = Get(row + 3 * Lanes);
        for (int c = 0; c < P; ++c)
        {
          V sum = MulAdd(acc[c][i], l0, x[c][k0]);
          sum = MulAdd(sum, l1, x[c][k0 + 1]);
          sum = MulAdd(sum, l2, x[c][k0 + 2]);
          acc[c][i] = MulAdd(sum, l3, x[c][k0 + 3]);
        }
      }
    }
    else
    {
      for (int i = k1; i < m; ++i)
      {
        const double* row = L + static_cast<std::size_t>(i) * rowStride;
        for (int c = 0; c < P; ++c)
        {
          V sum = acc[c][i];
          for (int k = k0; k < k1; ++k)
          {
            sum = MulAdd(sum, Get(row + Lanes * k), x[c][k]);
          }
          acc[c][i] = sum;
        }
      }
    }
  }
}

// Rows from `from` on: round(x[i] - acc[i]).
inline void FinishRows(V* x, const V* acc, int from, int m)
{
  for (int i = from; i < m; ++i)
  {
    x[i] = Round(_mm256_sub_pd(x[i], acc[i]));
  }
}

// Exchanges lane l of rows j and p of the interleaved matrix.
inline void SwapLane(double* X, std::size_t rowStride, int m, int l, int j, int p)
{
  double* a = X + static_cast<std::size_t>(j) * rowStride + l;
  double* c = X + static_cast<std::size_t>(p) * rowStride + l;
  for (int k = 0; k < m; ++k)
  {
    const double t = a[Lanes * k];
    a[Lanes * k] = c[Lanes * k];
    c[Lanes * k] = t;
  }
}

inline void SwapLaneOf(V* x, int l, int j, int p)
{
  double* a = reinterpret_cast<double*>(x + j) + l;
  double* c = reinterpret_cast<double*>(x + p) + l;
  const double t = *a;
  *a = *c;
  *c = t;
}

inline double LaneOf(const V& x, int l)
{
  return reinterpret_cast<const double*>(&x)[l];
}

void Interleave(float* const A[Lanes], std::size_t count, double* X)
{
  std::size_t e = 0;
  for (; e + 4 <= count; e += 4)
  {
    __m128 r0 = _mm_loadu_ps(A[0] + e);
    __m128 r1 = _mm_loadu_ps(A[1] + e);
    __m128 r2 = _mm_loadu_ps(A[2] + e);
    __m128 r3 = _mm_loadu_ps(A[3] + e);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm256_store_pd(X + Lanes * e, _mm256_cvtps_pd(r0));
    _mm256_store_pd(X + Lanes * e + 4, _mm256_cvtps_pd(r1));
    _mm256_store_pd(X + Lanes * e + 8, _mm256_cvtps_pd(r2));
    _mm256_store_pd(X + Lanes * e + 12, _mm256_cvtps_pd(r3));
  }
  for (; e < count; ++e)
  {
    for (int l = 0; l < Lanes; ++l)
    {
      X[Lanes * e + l] = A[l][e];
    }
  }
}

// The lanes in `lanes` (a bit each) written back into their matrices.
void Deinterleave(const double* X, std::size_t count, int lanes, float* const A[Lanes])
{
  std::size_t e = 0;
  for (; e + 4 <= count; e += 4)
  {
    __m128 r0 = _mm256_cvtpd_ps(Get(X + Lanes * e));
    __m128 r1 = _mm256_cvtpd_ps(Get(X + Lanes * e + 4));
    __m128 r2 = _mm256_cvtpd_ps(Get(X + Lanes * e + 8));
    __m128 r3 = _mm256_cvtpd_ps(Get(X + Lanes * e + 12));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[Lanes] = { r0, r1, r2, r3 };
    for (int l = 0; l < Lanes; ++l)
    {
      if (lanes & (1 << l))
      {
        _mm_storeu_ps(A[l] + e, rows[l]);
      }
    }
  }
  for (; e < count; ++e)
  {
    for (int l = 0; l < Lanes; ++l)
    {
      if (lanes & (1 << l))
      {
        A[l][e] = static_cast<float>(X[Lanes * e + l]);
      }
    }
  }
}
}

void SolveLUBatchAvx2(float* const A[Lanes], float* const b[Lanes], int m, float* const q0[Lanes],
  double* scratch, int result[Lanes])
{
  if (m <= 0 || m > MaxRows)
  {
    for (int l = 0; l < Lanes; ++l)
    {
      result[l] = SolveLU(A[l], b[l], m, q0[l]);
    }
    return;
  }
  const std::size_t count = static_cast<std::size_t>(m) * m;
  const std::size_t rowStride = static_cast<std::size_t>(m) * Lanes;
  // The scratch block has room to start X on a 32-byte boundary.
  double* X = reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(scratch) + 31) & ~std::uintptr_t(31));
  Interleave(A, count, X);
  alignas(32) V columns[PanelWidth][MaxRows];
  alignas(32) V sums[PanelWidth][MaxRows];
  alignas(32) V y[MaxRows];
  for (int i = 0; i < m; ++i)
  {
    y[i] = _mm256_setr_pd(b[0][i], b[1][i], b[2][i], b[3][i]);
  }
  const V epsilon = _mm256_set1_pd(SingularityRatio());
  const V magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  V d = _mm256_setzero_pd();
  int alive = (1 << Lanes) - 1;
  V* x = columns[0];

  for (int first = 0; first < m && alive != 0; first += PanelWidth)
  {
    const int width = m - first < PanelWidth ? m - first : PanelWidth;
    V* panel[PanelWidth];
    V* panelSums[PanelWidth];
    for (int c = 0; c < PanelWidth; ++c)
    {
      // Columns past the last are stand-ins (a copy of the last), worked on
      // and never read.
      const int column = first + (c < width ? c : width - 1);
      panel[c] = columns[c];
      panelSums[c] = sums[c];
      const double* entries = X + Lanes * column;
      for (int i = 0; i < m; ++i)
      {
        columns[c][i] = Get(entries + i * rowStride);
        sums[c][i] = _mm256_setzero_pd();
      }
    }
    Eliminate<PanelWidth>(X, rowStride, panel, panelSums, m, 0, first);

    for (int c = 0; c < width && alive != 0; ++c)
    {
      const int j = first + c;
      x = columns[c];
      if (j > 0)
      {
        V* one[1] = { x };
        V* oneSums[1] = { sums[c] };
        Eliminate<1>(X, rowStride, one, oneSums, m, first, j);
        FinishRows(x, sums[c], j > first ? j : (first > 0 ? first : 1), m);
      }

      // Pivot search, lane by lane: two runs over alternate rows, each keeping
      // its largest magnitude and first row; only a strictly larger magnitude
      // moves the choice.
      const V h = _mm256_and_pd(x[j], magnitude);
      V most[2] = { h, h };
      V row[2] = { _mm256_set1_pd(j), _mm256_set1_pd(j) };
      for (int i = j + 1; i < m; ++i)
      {
        const V a = _mm256_and_pd(x[i], magnitude);
        const int t = (i - j) & 1;
        const V larger = _mm256_cmp_pd(a, most[t], _CMP_GT_OQ);
        most[t] = _mm256_blendv_pd(most[t], a, larger);
        row[t] = _mm256_blendv_pd(row[t], _mm256_set1_pd(i), larger);
      }
      const V better = _mm256_or_pd(_mm256_cmp_pd(most[1], most[0], _CMP_GT_OQ),
        _mm256_and_pd(_mm256_cmp_pd(most[1], most[0], _CMP_EQ_OQ), _mm256_cmp_pd(row[1], row[0], _CMP_LT_OQ)));
      const V pivot = _mm256_blendv_pd(most[0], most[1], better);
      const V pivotRow = _mm256_blendv_pd(row[0], row[1], better);

      d = _mm256_blendv_pd(pivot, d, _mm256_cmp_pd(d, pivot, _CMP_GT_OQ));
      alive &= _mm256_movemask_pd(_mm256_cmp_pd(pivot, _mm256_mul_pd(d, epsilon), _CMP_GE_OQ));
      if (alive == 0)
      {
        break;
      }

      alignas(16) int p[Lanes];
      _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(pivotRow));
      for (int l = 0; l < Lanes; ++l)
      {
        if (p[l] != j)
        {
          SwapLane(X, rowStride, m, l, j, p[l]);
          SwapLaneOf(y, l, j, p[l]);
          for (int later = c; later < PanelWidth; ++later)
          {
            SwapLaneOf(columns[later], l, j, p[l]);
            SwapLaneOf(sums[later], l, j, p[l]);
          }
        }
      }

      const V r = Round(_mm256_div_pd(_mm256_set1_pd(1.0), x[j]));
      for (int i = j + 1; i < m; ++i)
      {
        x[i] = Round(_mm256_mul_pd(r, x[i]));
      }
      double* out = X + Lanes * j;
      for (int i = 0; i < m; ++i)
      {
        _mm256_store_pd(out + i * rowStride, x[i]);
      }
    }
  }

  if (alive != 0)
  {
    // Forward substitution, then back substitution, for all lanes at once.
    V* one[1] = { y };
    V* oneSums[1] = { sums[0] };
    for (int i = 0; i < m; ++i)
    {
      sums[0][i] = _mm256_setzero_pd();
    }
    Eliminate<1>(X, rowStride, one, oneSums, m, 0, m);
    for (int i = m - 1; i >= 0; --i)
    {
      const double* row = X + static_cast<std::size_t>(i) * rowStride;
      V s = _mm256_setzero_pd();
      for (int k = i + 1; k < m; ++k)
      {
        s = MulAdd(s, Get(row + Lanes * k), y[k]);
      }
      y[i] = Round(_mm256_div_pd(_mm256_sub_pd(y[i], s), Get(row + Lanes * i)));
    }
  }

  for (int l = 0; l < Lanes; ++l)
  {
    if (alive & (1 << l))
    {
      for (int i = 0; i < m; ++i)
      {
        b[l][i] = static_cast<float>(LaneOf(y[i], l));
        if (m >= 2)
        {
          q0[l][i] = static_cast<float>(LaneOf(x[i], l));
        }
      }
      result[l] = 0;
    }
  }
  Deinterleave(X, count, alive, A);
  for (int l = 0; l < Lanes; ++l)
  {
    if (!(alive & (1 << l)))
    {
      // Refused: solved again on its own, from its untouched input, so that it
      // leaves A, b and q0 exactly as SolveLU does.
      result[l] = SolveLU(A[l], b[l], m, q0[l]);
    }
  }
}

#else

void SolveLUBatchAvx2(float* const A[SolveLUBatchWidth], float* const b[SolveLUBatchWidth], int m,
  float* const q0[SolveLUBatchWidth], double*, int result[SolveLUBatchWidth])
{
  for (int l = 0; l < SolveLUBatchWidth; ++l)
  {
    result[l] = SolveLU(A[l], b[l], m, q0[l]);
  }
}

#endif
