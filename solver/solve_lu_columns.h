// The LU solve behind SolveLU, written once over a short vector of doubles.
// Included by one source file per instruction set; everything here has
// internal linkage, so each includes its own copy built for its own
// instructions.
//
// Why it is laid out this way. In the column update, row i of column j needs
// every earlier q0[k] already updated, so forming each row as an inner
// product makes one long chain of dependent additions per column. The same
// sums are formed here in another order: every row keeps its own double
// accumulator, starting from +0.0, and as soon as a value q0[k] is final its
// term A[i][k] * q0[k] goes into every row below. Each row still receives its
// terms in increasing k from an accumulator of its own, so every sum is the
// same sequence of double operations; the chain shrinks to one multiply-add,
// one subtraction and one rounding to float per k. Products of two floats are
// exact in double, so a fused multiply-add gives the bits of the separate
// product and sum.
//
// A panel of columns goes through that update together, one per vector lane:
// the terms of all earlier columns are shared, and the chains run side by side.
// The panel's columns are then finished one by one (pivot, exchange,
// scaling), each adding its own terms to the columns after it in the panel.
// Nothing of a column is written to A before its turn, so a refused system
// leaves A, b and q0 exactly as the plain loops do.
//
// A Vec provides Width (the lanes of a panel), Lanes (a value of Width
// doubles) and:
//   Lanes Zero(); Lanes Load(const double*); void Store(double*, Lanes);
//   Lanes Widen(const float* p, int lanes)   lanes floats from p, 0 in the rest
//   Lanes Splat(const float* p)              *p widened into every lane
//   void Splat4(const float* p, Lanes* out)  out[l] = Splat(p + l), l < 4
//   Lanes MulAdd(Lanes acc, Lanes a, Lanes b)  acc + a * b (a, b widened floats)
//   Lanes Finish(Lanes x, Lanes acc)         widen(single(x - acc)) per lane
//   double MulAddOne(double acc, double a, double b)   acc + a * b
//   Half   a type with all of the above but MulAddOne, of fewer lanes (or Vec
//          itself), for panels and the right-hand side that fill no more
//          than its lanes.
#ifndef VELMORA_SOLVE_LU_COLUMNS_H
#define VELMORA_SOLVE_LU_COLUMNS_H

#include "solver/singularity_ratio.h"
#include "solver/solve_lu.h"
#include "solver/solve_lu_paths.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
inline double Wide(float x)
{
  return static_cast<double>(x);
}

// Rows whose accumulators fit the block kept on the stack (16 KiB with eight
// lanes); larger systems are solved by SolveLUReference.
constexpr int MaxRows = SolveLUPanelMaxOrder;

// Rows 0..done-1 of `lanes` columns, which start at `x` and whose rows are
// `stride` apart, brought to their final values with the terms of columns
// 0..done-1 of A (the multipliers, already final): row k ends as
// single(x[k] - sum over i < k of A[k][i] * x[i]), x[0] unchanged. Rows
// done..m-1 are left holding their accumulated sums of the terms i < done.
// `acc` has Stride doubles per row, the first Vec::Width of them used (the
// rest zeroed); finished rows hold their final value.
template <class Vec, int Stride = Vec::Width>
void EliminateTerms(
  const float* A, int m, const float* x, std::size_t stride, int lanes, int done, double* acc)
{
  const std::size_t n = static_cast<std::size_t>(m);
  if constexpr (Stride == Vec::Width)
  {
    for (int i = 0; i < m; ++i)
    {
      Vec::Store(acc + Stride * i, Vec::Zero());
    }
  }
  else
  {
    std::memset(acc, 0, sizeof(double) * Stride * n);
  }
  if (done == 0)
  {
    return;
  }
  auto u = Vec::Widen(x, lanes);
  int k = 0;
  while (k < done)
  {
    Vec::Store(acc + Stride * k, u);
    if (k + 1 == m)
    {
      break;
    }
    // The rows just below first in each step: their values are the ones the
    // next steps wait for. Four or two steps at a time where they fit, so each
    // row further below is loaded and stored once for four or two terms.
    const float* below = A + (k + 1) * n;
    const auto s = Vec::MulAdd(Vec::Load(acc + Stride * (k + 1)), Vec::Splat(below + k), u);
    if (k + 3 < done && k + 4 < m)
    {
      const auto v1 = Vec::Finish(Vec::Widen(x + (k + 1) * stride, lanes), s);
      Vec::Store(acc + Stride * (k + 1), v1);
      const float* r2 = A + (k + 2) * n + k;
      const auto v2 = Vec::Finish(Vec::Widen(x + (k + 2) * stride, lanes),
        Vec::MulAdd(Vec::MulAdd(Vec::Load(acc + Stride * (k + 2)), Vec::Splat(r2), u),
          Vec::Splat(r2 + 1), v1));
      Vec::Store(acc + Stride * (k + 2), v2);
      const float* r3 = A + (k + 3) * n + k;
      auto s3 = Vec::MulAdd(Vec::Load(acc + Stride * (k + 3)), Vec::Splat(r3), u);
      s3 = Vec::MulAdd(Vec::MulAdd(s3, Vec::Splat(r3 + 1), v1), Vec::Splat(r3 + 2), v2);
      const auto v3 = Vec::Finish(Vec::Widen(x + (k + 3) * stride, lanes), s3);
      Vec::Store(acc + Stride * (k + 3), v3);
      const float* r4 = A + (k + 4) * n + k;
      auto following = Vec::MulAdd(Vec::Load(acc + Stride * (k + 4)), Vec::Splat(r4), u);
      following =
        Vec::MulAdd(Vec::MulAdd(following, Vec::Splat(r4 + 1), v1), Vec::Splat(r4 + 2), v2);
      following = Vec::MulAdd(following, Vec::Splat(r4 + 3), v3);
      if (k + 4 < done)
      {
        following = Vec::Finish(Vec::Widen(x + (k + 4) * stride, lanes), following);
      }
      else
      {
        Vec::Store(acc + Stride * (k + 4), following);
      }
      for (int i = k + 5; i < m; ++i)
      {
        double* a = acc + Stride * i;
        typename Vec::Lanes f[4];
        Vec::Splat4(A + i * n + k, f);
        auto t = Vec::MulAdd(Vec::MulAdd(Vec::Load(a), f[0], u), f[1], v1);
        Vec::Store(a, Vec::MulAdd(Vec::MulAdd(t, f[2], v2), f[3], v3));
      }
      u = following;
      k += 4;
    }
    else if (k + 1 < done && k + 2 < m)
    {
      const auto v = Vec::Finish(Vec::Widen(x + (k + 1) * stride, lanes), s);
      Vec::Store(acc + Stride * (k + 1), v);
      const float* second = A + (k + 2) * n;
      auto following =
        Vec::MulAdd(Vec::MulAdd(Vec::Load(acc + Stride * (k + 2)), Vec::Splat(second + k), u),
          Vec::Splat(second + k + 1), v);
      if (k + 2 < done)
      {
        following = Vec::Finish(Vec::Widen(x + (k + 2) * stride, lanes), following);
      }
      else
      {
        Vec::Store(acc + Stride * (k + 2), following);
      }
      for (int i = k + 3; i < m; ++i)
      {
        double* a = acc + Stride * i;
        const float* row = A + i * n + k;
        Vec::Store(
          a, Vec::MulAdd(Vec::MulAdd(Vec::Load(a), Vec::Splat(row), u), Vec::Splat(row + 1), v));
      }
      u = following;
      k += 2;
    }
    else
    {
      auto following = s;
      if (k + 1 < done)
      {
        following = Vec::Finish(Vec::Widen(x + (k + 1) * stride, lanes), s);
      }
      else
      {
        Vec::Store(acc + Stride * (k + 1), s);
      }
      for (int i = k + 2; i < m; ++i)
      {
        double* a = acc + Stride * i;
        Vec::Store(a, Vec::MulAdd(Vec::Load(a), Vec::Splat(A + i * n + k), u));
      }
      u = following;
      k += 1;
    }
  }
}

inline void SwapRows(float* A, float* b, double* acc, int width, int m, int j, int p)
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
  for (int l = 0; l < width; ++l)
  {
    const double a = acc[width * j + l];
    acc[width * j + l] = acc[width * p + l];
    acc[width * p + l] = a;
  }
}

// Rows j..m-1 of column j of A brought to their final values, single(A[i][j]
// - acc[width * i]) (or left as they are when `update` is false), and the
// pivot row among them found: only a strictly larger magnitude moves the
// choice, so the pivot is the topmost row of the largest magnitude, NaNs never
// chosen below the diagonal and a NaN on it kept. Found in the same pass, in
// four independent runs that each keep their largest magnitude and its first
// row; the topmost row of the overall largest wins.
template <bool update>
inline int FinishColumn(float* A, const double* acc, int width, int m, int j, float& h)
{
  const std::size_t n = static_cast<std::size_t>(m);
  float* c = A + j;
  auto value = [&](int i)
  {
    float v = c[i * n];
    if constexpr (update)
    {
      v = static_cast<float>(Wide(v) - acc[width * i]);
      c[i * n] = v;
    }
    return std::fabs(v);
  };
  h = value(j);
  float most[4] = { h, h, h, h };
  int row[4] = { j, j, j, j };
  int r = j + 1;
  for (; r + 4 <= m; r += 4)
  {
    for (int l = 0; l < 4; ++l)
    {
      const float a = value(r + l);
      const bool larger = a > most[l];
      row[l] = larger ? r + l : row[l];
      most[l] = larger ? a : most[l];
    }
  }
  for (; r < m; ++r)
  {
    const float a = value(r);
    const bool larger = a > most[0];
    row[0] = larger ? r : row[0];
    most[0] = larger ? a : most[0];
  }
  int p = row[0];
  h = most[0];
  for (int l = 1; l < 4; ++l)
  {
    const bool better = most[l] > h || (most[l] == h && row[l] < p);
    p = better ? row[l] : p;
    h = better ? most[l] : h;
  }
  return p;
}

// The rows above a panel, final before the panel began, written a row at a
// time into its first `lanes` columns once those have passed (or at a refusal
// among them).
inline void WriteAbovePanel(float* A, int m, int first, int lanes, const double* acc, int width)
{
  for (int i = 0; i < first; ++i)
  {
    float* row = A + static_cast<std::size_t>(i) * m + first;
    const double* sums = acc + width * i;
    for (int l = 0; l < lanes; ++l)
    {
      row[l] = static_cast<float>(sums[l]);
    }
  }
}

// The factorisation and the forward substitution of a system of order 1 to
// MaxRows: -1 at a refused column, with A, b and q0 as the plain loops leave
// them; else 0, with b holding the forward substitution's result.
template <class Vec>
int FactorAndForward(float* A, float* b, int m, float* q0)
{
  const double epsilon = SingularityRatio;
  const std::size_t n = static_cast<std::size_t>(m);
  using Half = typename Vec::Half;
  alignas(32) double acc[Vec::Width * MaxRows];
  float d = 0.0f;

  for (int first = 0; first < m; first += Vec::Width)
  {
    const int lanes = m - first < Vec::Width ? m - first : Vec::Width;
    if (lanes <= Half::Width)
    {
      EliminateTerms<Half, Vec::Width>(A, m, A + first, n, lanes, first, acc);
    }
    else
    {
      EliminateTerms<Vec>(A, m, A + first, n, lanes, first, acc);
    }

    for (int l = 0; l < lanes; ++l)
    {
      const int j = first + l;
      float* column = A + j;
      // Column 0 is used unchanged; every later one is brought up to date.
      float h;
      int p;
      if (j > 0)
      {
        p = FinishColumn<true>(A, acc + l, Vec::Width, m, j, h);
        for (int i = first; i < j; ++i)
        {
          column[i * n] = static_cast<float>(acc[Vec::Width * i + l]);
        }
      }
      else
      {
        p = FinishColumn<false>(A, acc, Vec::Width, m, j, h);
      }
      if (!(d > h))
      {
        d = h;
      }
      if (!(Wide(h) >= Wide(d) * epsilon))
      {
        if (j > 0)
        {
          WriteAbovePanel(A, m, first, l + 1, acc, Vec::Width);
          for (int i = 0; i < m; ++i)
          {
            q0[i] = column[i * n];
          }
        }
        return -1;
      }
      if (p != j)
      {
        SwapRows(A, b, acc, Vec::Width, m, j, p);
      }
      // Scaling, and column j's terms for the columns after it in the panel in
      // the same pass. Its own lane and the earlier ones are finished,
      // whatever this leaves in them.
      const float r = static_cast<float>(1.0 / Wide(column[j * n]));
      if (l + 1 < lanes)
      {
        const auto x = Vec::Widen(A + j * n + first, lanes);
        const auto u = j == 0 ? x : Vec::Finish(x, Vec::Load(acc + Vec::Width * j));
        Vec::Store(acc + Vec::Width * j, u);
        for (int i = j + 1; i < m; ++i)
        {
          float* multiplier = column + i * n;
          *multiplier = static_cast<float>(Wide(r) * Wide(*multiplier));
          double* a = acc + Vec::Width * i;
          Vec::Store(a, Vec::MulAdd(Vec::Load(a), Vec::Splat(multiplier), u));
        }
      }
      else
      {
        for (int i = j + 1; i < m; ++i)
        {
          column[i * n] = static_cast<float>(Wide(r) * Wide(column[i * n]));
        }
      }
    }
    WriteAbovePanel(A, m, first, lanes, acc, Vec::Width);
  }
  if (m >= 2)
  {
    for (int i = 0; i < m; ++i)
    {
      q0[i] = A[i * n + m - 1];
    }
  }

  // Forward substitution: the same update, with b as the one column.
  EliminateTerms<Half, Vec::Width>(A, m, b, 1, 1, m, acc);
  for (int i = 1; i < m; ++i)
  {
    b[i] = static_cast<float>(acc[Vec::Width * i]);
  }
  return 0;
}

// Back substitution of Count factorised systems of order m at once, one
// chain per row and system. Each row's sum must start from the value found
// last, so a single system waits on one long chain of dependent
// multiply-adds; the systems' chains are independent and run side by side.
// Every system gets exactly the operations of its own substitution. Entries
// may repeat a system: its copies compute and store the same values.
template <class Vec, int Count>
void BackSubstitute(float* const* A, float* const* b, int m)
{
  const std::size_t n = static_cast<std::size_t>(m);
  float next[Count];
  for (int l = 0; l < Count; ++l)
  {
    next[l] = 0.0f;
  }
  for (int i = m - 1; i >= 0; --i)
  {
    const std::size_t row = i * n;
    double s[Count];
    for (int l = 0; l < Count; ++l)
    {
      s[l] = 0.0;
    }
    if (i + 1 < m)
    {
      for (int l = 0; l < Count; ++l)
      {
        s[l] = Vec::MulAddOne(0.0, Wide(A[l][row + i + 1]), Wide(next[l]));
      }
      for (int k = i + 2; k < m; ++k)
      {
        for (int l = 0; l < Count; ++l)
        {
          s[l] = Vec::MulAddOne(s[l], Wide(A[l][row + k]), Wide(b[l][k]));
        }
      }
    }
    // Every value is found before any is stored: a repeated system must not
    // read its own new value.
    for (int l = 0; l < Count; ++l)
    {
      next[l] = static_cast<float>((Wide(b[l][i]) - s[l]) / Wide(A[l][row + i]));
    }
    for (int l = 0; l < Count; ++l)
    {
      b[l][i] = next[l];
    }
  }
}

template <class Vec>
int SolveLUColumns(float* A, float* b, int m, float* q0)
{
  if (m <= 0)
  {
    return 0;
  }
  if (m > MaxRows)
  {
    return SolveLUReference(A, b, m, q0);
  }
  if (FactorAndForward<Vec>(A, b, m, q0) != 0)
  {
    return -1;
  }
  BackSubstitute<Vec, 1>(&A, &b, m);
  return 0;
}

// SolveLUColumns on count systems of one order, the back substitutions of the
// solved ones four at a time.
template <class Vec>
void SolveLUColumnsBatch(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  if (m <= 0 || m > MaxRows)
  {
    for (int s = 0; s < count; ++s)
    {
      results[s] = SolveLUColumns<Vec>(A[s], b[s], m, q0[s]);
    }
    return;
  }
  constexpr int Together = 4;
  float* readyA[Together];
  float* readyB[Together];
  int ready = 0;
  auto substitute = [&]()
  {
    if (ready == 1)
    {
      BackSubstitute<Vec, 1>(readyA, readyB, m);
    }
    else if (ready > 1)
    {
      for (int l = ready; l < Together; ++l)
      {
        readyA[l] = readyA[0];
        readyB[l] = readyB[0];
      }
      BackSubstitute<Vec, Together>(readyA, readyB, m);
    }
    ready = 0;
  };
  for (int s = 0; s < count; ++s)
  {
    results[s] = FactorAndForward<Vec>(A[s], b[s], m, q0[s]);
    if (results[s] == 0)
    {
      readyA[ready] = A[s];
      readyB[ready] = b[s];
      if (++ready == Together)
      {
        substitute();
      }
    }
  }
  substitute();
}
}

#endif
