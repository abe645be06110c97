// The column-by-column LU solve behind SolveLU, written once over a kernel
// that forms blocks of inner products. Included by one source file per
// instruction set; everything here has internal linkage, so each includes its
// own copy built for its own instructions.
//
// The column update dominates the cost (about m^3/3 multiply-adds). Each of
// its inner products is a chain of dependent double additions, so one row at a
// time leaves the floating-point units waiting on the adder. Rows are carried
// in blocks instead, each row with its own accumulator and its terms still
// added in increasing k: the same sums, many chains in flight at once.
// Products of two floats are exact in double, so vector lanes give the bits of
// the scalar sums.
//
// A Kernel provides WideRows (its widest block) and
//   template <int Rows> static void Accumulate(row, stride, q, count, s)
// for Rows = WideRows, WideRows / 2, ... down to 2 and for Rows = 8, with the
// contract of AccumulatePairs.
#ifndef VELMORA_SOLVE_LU_COLUMNS_H
#define VELMORA_SOLVE_LU_COLUMNS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
inline float SingularityRatio()
{
  const std::uint32_t bits = 0x26901D7Du;
  float ratio;
  std::memcpy(&ratio, &bits, sizeof ratio);
  return ratio;
}

inline double Wide(float x)
{
  return static_cast<double>(x);
}

#if defined(__SSE2__)
// Two consecutive floats widened to doubles, converted straight from memory.
inline __m128d LoadTwo(const float* x)
{
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x))));
}
#endif

// s[r] = sum over k < count of row[r * stride + k] * q[k] for the Rows rows
// starting at row (Rows even), each sum its own accumulator in increasing k.
// With SSE2 two rows share a register, one per lane.
template <int Rows>
inline void AccumulatePairs(const float* row, std::size_t stride, const float* q, int count, double* s)
{
#if defined(__SSE2__)
  __m128d acc[Rows / 2];
  for (int p = 0; p < Rows / 2; ++p)
  {
    acc[p] = _mm_setzero_pd();
  }
  int k = 0;
  for (; k + 4 <= count; k += 4)
  {
    const __m128 qf = _mm_loadu_ps(q + k);
    const __m128d q01 = _mm_cvtps_pd(qf);
    const __m128d q23 = _mm_cvtps_pd(_mm_movehl_ps(qf, qf));
    const __m128d qk0 = _mm_unpacklo_pd(q01, q01);
    const __m128d qk1 = _mm_unpackhi_pd(q01, q01);
    const __m128d qk2 = _mm_unpacklo_pd(q23, q23);
    const __m128d qk3 = _mm_unpackhi_pd(q23, q23);
    for (int p = 0; p < Rows / 2; ++p)
    {
      const float* ra = row + 2 * p * stride + k;
      const __m128d a01 = LoadTwo(ra);
      const __m128d a23 = LoadTwo(ra + 2);
      const __m128d b01 = LoadTwo(ra + stride);
      const __m128d b23 = LoadTwo(ra + stride + 2);
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_unpacklo_pd(a01, b01), qk0));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_unpackhi_pd(a01, b01), qk1));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_unpacklo_pd(a23, b23), qk2));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_unpackhi_pd(a23, b23), qk3));
    }
  }
  for (; k < count; ++k)
  {
    const __m128d qk = _mm_set1_pd(Wide(q[k]));
    for (int p = 0; p < Rows / 2; ++p)
    {
      const float* ra = row + 2 * p * stride + k;
      const __m128d ab = _mm_set_pd(Wide(ra[stride]), Wide(ra[0]));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(ab, qk));
    }
  }
  for (int p = 0; p < Rows / 2; ++p)
  {
    _mm_storeu_pd(s + 2 * p, acc[p]);
  }
#else
  double acc[Rows] = {};
  for (int k = 0; k < count; ++k)
  {
    const double qk = Wide(q[k]);
    for (int r = 0; r < Rows; ++r)
    {
      acc[r] += Wide(row[r * stride + k]) * qk;
    }
  }
  for (int r = 0; r < Rows; ++r)
  {
    s[r] = acc[r];
  }
#endif
}

inline double Dot(const float* row, const float* q, int count)
{
  double s = 0.0;
  for (int k = 0; k < count; ++k)
  {
    s += Wide(row[k]) * Wide(q[k]);
  }
  return s;
}

// Rows i >= j of column j: every row takes the same j terms of the final
// q0[0..j-1], so the rows are independent of one another and go in blocks of
// Rows. The rows left over are taken by one more block that ends at the last
// row, only its new rows stored: one more block costs less than the same rows
// in narrower pieces, whose sums are long single chains.
template <class Kernel, int Rows>
void UpdateLowerRows(const float* A, float* q0, int m, int j)
{
  if constexpr (Rows >= 2)
  {
    if (m - j < Rows)
    {
      UpdateLowerRows<Kernel, Rows / 2>(A, q0, m, j);
      return;
    }
    const std::size_t stride = static_cast<std::size_t>(m);
    double s[Rows];
    int i = j;
    for (; i + Rows <= m; i += Rows)
    {
      Kernel::template Accumulate<Rows>(A + i * stride, stride, q0, j, s);
      for (int r = 0; r < Rows; ++r)
      {
        q0[i + r] = static_cast<float>(Wide(q0[i + r]) - s[r]);
      }
    }
    if (i < m)
    {
      const int last = m - Rows;
      Kernel::template Accumulate<Rows>(A + last * stride, stride, q0, j, s);
      for (int r = i - last; r < Rows; ++r)
      {
        q0[last + r] = static_cast<float>(Wide(q0[last + r]) - s[r]);
      }
    }
  }
  else
  {
    for (int i = j; i < m; ++i)
    {
      q0[i] = static_cast<float>(Wide(q0[i]) - Dot(A + static_cast<std::size_t>(i) * m, q0, j));
    }
  }
}

// Rows 1 <= i < count: v[i] -= sum over k < i of A[i][k] * v[k], the terms of
// each row taken from values the rows above have just produced (column j's
// rows above the diagonal with count = j; the forward substitution with
// count = m). A block of rows first shares the terms below its first row, then
// finishes its triangle: each value it produces goes at once to the rows below.
template <class Kernel, int Rows>
int UpdateTriangleBlocks(const float* A, float* q0, int m, int count, int i)
{
  const std::size_t stride = static_cast<std::size_t>(m);
  double s[Rows];
  for (; i + Rows <= count; i += Rows)
  {
    Kernel::template Accumulate<Rows>(A + i * stride, stride, q0, i, s);
    for (int r = 0; r < Rows; ++r)
    {
      q0[i + r] = static_cast<float>(Wide(q0[i + r]) - s[r]);
      const double q = Wide(q0[i + r]);
      for (int below = r + 1; below < Rows; ++below)
      {
        s[below] += Wide(A[(i + below) * stride + i + r]) * q;
      }
    }
  }
  return i;
}

template <class Kernel>
void UpdateTriangleRows(const float* A, float* q0, int m, int count)
{
  // The rows left over from whole blocks go first, where their sums are short.
  const int first = count > 1 ? 1 + (count - 1) % 8 : 1;
  for (int i = 1; i < first; ++i)
  {
    q0[i] = static_cast<float>(Wide(q0[i]) - Dot(A + static_cast<std::size_t>(i) * m, q0, i));
  }
  UpdateTriangleBlocks<Kernel, 8>(A, q0, m, count, first);
}

inline void SwapRows(float* A, float* b, int m, int j, int p)
{
  const float bj = b[j];
  b[j] = b[p];
  b[p] = bj;
  float* rowJ = A + static_cast<std::size_t>(j) * m;
  float* rowP = A + static_cast<std::size_t>(p) * m;
  for (int k = 0; k < m; ++k)
  {
    const float a = rowJ[k];
    rowJ[k] = rowP[k];
    rowP[k] = a;
  }
}

// Pivot row among rows j..m-1 of the column c, whose rows are stride apart:
// only a strictly larger magnitude moves the choice.
inline int PivotRow(const float* c, std::size_t stride, int j, int m, float& h)
{
  int p = j;
  h = std::fabs(c[j * stride]);
  for (int r = j + 1; r < m; ++r)
  {
    const float a = std::fabs(c[r * stride]);
    if (a > h)
    {
      p = r;
      h = a;
    }
  }
  return p;
}

// Column 0 is used unchanged, so it is searched and scaled in place. Every
// later column is gathered into q0, brought up to date, searched, exchanged and
// scaled there, and scattered back once, in the same pass that gathers the
// next column.
template <class Kernel>
int SolveLUColumns(float* A, float* b, int m, float* q0)
{
  if (m <= 0)
  {
    return 0;
  }
  const double epsilon = SingularityRatio();
  const std::size_t stride = static_cast<std::size_t>(m);
  float d = 0.0f;

  for (int j = 0; j < m; ++j)
  {
    float* column = A + j;
    const bool gathered = j > 0;
    if (gathered)
    {
      UpdateTriangleRows<Kernel>(A, q0, m, j);
      UpdateLowerRows<Kernel, Kernel::WideRows>(A, q0, m, j);
    }
    float* c = gathered ? q0 : column;
    const std::size_t step = gathered ? 1 : stride;

    float h;
    const int p = PivotRow(c, step, j, m, h);
    if (!(d > h))
    {
      d = h;
    }
    if (!(Wide(h) >= Wide(d) * epsilon))
    {
      if (gathered)
      {
        for (int k = 0; k < m; ++k)
        {
          column[k * stride] = q0[k];
        }
      }
      return -1;
    }

    if (p != j)
    {
      SwapRows(A, b, m, j, p);
      if (gathered)
      {
        const float cj = q0[j];
        q0[j] = q0[p];
        q0[p] = cj;
      }
    }

    const double r = static_cast<float>(1.0 / Wide(c[j * step]));
    for (int i = j + 1; i < m; ++i)
    {
      c[i * step] = static_cast<float>(r * Wide(c[i * step]));
    }
    if (gathered && j + 1 < m)
    {
      for (int k = 0; k < m; ++k)
      {
        column[k * stride] = q0[k];
        q0[k] = column[k * stride + 1];
      }
    }
    else if (gathered)
    {
      for (int k = 0; k < m; ++k)
      {
        column[k * stride] = q0[k];
      }
    }
    else if (j + 1 < m)
    {
      for (int k = 0; k < m; ++k)
      {
        q0[k] = column[k * stride + 1];
      }
    }
  }

  UpdateTriangleRows<Kernel>(A, b, m, m);
  for (int i = m - 1; i >= 0; --i)
  {
    const float* row = A + i * stride;
    double s = 0.0;
    for (int k = i + 1; k < m; ++k)
    {
      s += Wide(row[k]) * Wide(b[k]);
    }
    b[i] = static_cast<float>((Wide(b[i]) - s) / Wide(row[i]));
  }
  return 0;
}
}

#endif
