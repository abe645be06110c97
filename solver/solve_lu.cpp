#include "solve_lu.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The column update dominates the cost (about m^3/3 multiply-adds). Each of
// its inner products is a chain of dependent double additions, so one row at a
// time leaves the floating-point units waiting on the adder. Rows are carried
// in blocks instead, each row with its own accumulator and its terms still
// added in increasing k: the same sums, many chains in flight at once. With
// SSE2 two rows share a register, one per lane; products of two floats are
// exact in double, so lane arithmetic gives the bits of the scalar sums.
namespace
{
float SingularityRatio()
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

// s[r] = sum over k < count of row[r * stride + k] * q[k], for the 2 * Pairs
// rows starting at row, each sum its own accumulator in increasing k.
template <int Pairs>
void Accumulate(const float* row, std::size_t stride, const float* q, int count, double* s)
{
#if defined(__SSE2__)
  __m128d acc[Pairs];
  for (int p = 0; p < Pairs; ++p)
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
    for (int p = 0; p < Pairs; ++p)
    {
      const float* ra = row + 2 * p * stride + k;
      const __m128 a = _mm_loadu_ps(ra);
      const __m128 b = _mm_loadu_ps(ra + stride);
      const __m128 lo = _mm_unpacklo_ps(a, b);
      const __m128 hi = _mm_unpackhi_ps(a, b);
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_cvtps_pd(lo), qk0));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(lo, lo)), qk1));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_cvtps_pd(hi), qk2));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(hi, hi)), qk3));
    }
  }
  for (; k < count; ++k)
  {
    const __m128d qk = _mm_set1_pd(Wide(q[k]));
    for (int p = 0; p < Pairs; ++p)
    {
      const float* ra = row + 2 * p * stride + k;
      const __m128d ab = _mm_set_pd(Wide(ra[stride]), Wide(ra[0]));
      acc[p] = _mm_add_pd(acc[p], _mm_mul_pd(ab, qk));
    }
  }
  for (int p = 0; p < Pairs; ++p)
  {
    _mm_storeu_pd(s + 2 * p, acc[p]);
  }
#else
  double acc[2 * Pairs] = {};
  for (int k = 0; k < count; ++k)
  {
    const double qk = Wide(q[k]);
    for (int r = 0; r < 2 * Pairs; ++r)
    {
      acc[r] += Wide(row[r * stride + k]) * qk;
    }
  }
  for (int r = 0; r < 2 * Pairs; ++r)
  {
    s[r] = acc[r];
  }
#endif
}

double Dot(const float* row, const float* q, int count)
{
  double s = 0.0;
  for (int k = 0; k < count; ++k)
  {
    s += Wide(row[k]) * Wide(q[k]);
  }
  return s;
}

// Rows i >= j of column j: every row takes the same j terms of the final
// q0[0..j-1], so the rows are independent of one another.
template <int Pairs>
int UpdateLowerBlocks(const float* A, float* q0, int m, int j, int i)
{
  const std::size_t stride = static_cast<std::size_t>(m);
  double s[2 * Pairs];
  for (; i + 2 * Pairs <= m; i += 2 * Pairs)
  {
    Accumulate<Pairs>(A + i * stride, stride, q0, j, s);
    for (int r = 0; r < 2 * Pairs; ++r)
    {
      q0[i + r] = static_cast<float>(Wide(q0[i + r]) - s[r]);
    }
  }
  return i;
}

void UpdateLowerRows(const float* A, float* q0, int m, int j)
{
  int i = UpdateLowerBlocks<4>(A, q0, m, j, j);
  i = UpdateLowerBlocks<2>(A, q0, m, j, i);
  i = UpdateLowerBlocks<1>(A, q0, m, j, i);
  for (; i < m; ++i)
  {
    q0[i] = static_cast<float>(Wide(q0[i]) - Dot(A + static_cast<std::size_t>(i) * m, q0, j));
  }
}

// Rows 1 <= i < count: v[i] -= sum over k < i of A[i][k] * v[k], the terms of
// each row taken from values the rows above have just produced (column j's
// rows above the diagonal with count = j; the forward substitution with
// count = m). A block of rows first shares the terms below its first row, then
// finishes its triangle: each value it produces goes at once to the rows below.
template <int Pairs>
int UpdateTriangleBlocks(const float* A, float* q0, int m, int count, int i)
{
  const std::size_t stride = static_cast<std::size_t>(m);
  double s[2 * Pairs];
  for (; i + 2 * Pairs <= count; i += 2 * Pairs)
  {
    Accumulate<Pairs>(A + i * stride, stride, q0, i, s);
    for (int r = 0; r < 2 * Pairs; ++r)
    {
      q0[i + r] = static_cast<float>(Wide(q0[i + r]) - s[r]);
      const double q = Wide(q0[i + r]);
      for (int below = r + 1; below < 2 * Pairs; ++below)
      {
        s[below] += Wide(A[(i + below) * stride + i + r]) * q;
      }
    }
  }
  return i;
}

void UpdateTriangleRows(const float* A, float* q0, int m, int count)
{
  int i = UpdateTriangleBlocks<4>(A, q0, m, count, 1);
  i = UpdateTriangleBlocks<1>(A, q0, m, count, i);
  for (; i < count; ++i)
  {
    q0[i] = static_cast<float>(Wide(q0[i]) - Dot(A + static_cast<std::size_t>(i) * m, q0, i));
  }
}

void SwapRows(float* A, float* b, int m, int j, int p)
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
int PivotRow(const float* c, std::size_t stride, int j, int m, float& h)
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
}

// Column 0 is used unchanged, so it is searched and scaled in place. Every
// later column is gathered into q0, brought up to date, searched, exchanged and
// scaled there, and scattered back once.
int SolveLU(float* A, float* b, int m, float* q0)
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
      for (int k = 0; k < m; ++k)
      {
        q0[k] = column[k * stride];
      }
      UpdateTriangleRows(A, q0, m, j);
      UpdateLowerRows(A, q0, m, j);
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
    if (gathered)
    {
      for (int k = 0; k < m; ++k)
      {
        column[k * stride] = q0[k];
      }
    }
  }

  UpdateTriangleRows(A, b, m, m);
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
