// Four systems of one order solved at once, one system to each lane of an
// AVX2 register of doubles. Built with AVX2 and FMA enabled on x86 (see
// CMakeLists.txt); run only after the processor has been asked.
//
// Why. A single system of a few dozen unknowns leaves most of the core idle:
// each column waits for its pivot, its reciprocal and the updates before it,
// and the substitutions are chains of dependent operations. Four independent
// systems side by side fill those waits, every instruction doing the work of
// four.
//
// How it stays exact. Every lane computes each value of its system as
// SolveLU does: an element's terms added in increasing order into one double
// accumulator of its own (fused multiply-adds of widened floats, whose
// products are exact), the same roundings to float, the same pivot rule and
// row exchanges. Panels of four columns share the work of the terms, as the
// eight-column panels of SolveLUColumns do; the width changes the order in
// which elements are formed, never the operations that form one. The systems are copied into one
// block with the four lanes of each element side by side, and the results
// copied back. A system refused as singular is solved again on its own from
// its untouched input, so that it is left exactly as SolveLU leaves it; the
// other lanes never depend on it.
#include "solver/singularity_ratio.h"
#include "solver/solve_lu_paths.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include <cstddef>

namespace
{
constexpr int Lanes = 4;
constexpr int PanelColumns = 4;

using V = __m256d;

// Everything of one call, on the stack.
struct LaneSystems
{
  int M;
  alignas(32) float W[SolveLULanesMaxOrder * SolveLULanesMaxOrder * Lanes];
  alignas(32) float B[SolveLULanesMaxOrder * Lanes];
  V Acc[SolveLULanesMaxOrder * PanelColumns];

  float* At(int i, int k) { return this->W + (static_cast<std::size_t>(i) * this->M + k) * Lanes; }
  V& AccOf(int i, int c) { return this->Acc[i * PanelColumns + c]; }
};

inline V Widen(const float* p)
{
  return _mm256_cvtps_pd(_mm_load_ps(p));
}

inline void Store(float* p, V x)
{
  _mm_store_ps(p, _mm256_cvtpd_ps(x));
}

// single(x), widened back.
inline V Round(V x)
{
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(x));
}

// single(x - acc), widened back.
inline V Finish(V x, V acc)
{
  return Round(_mm256_sub_pd(x, acc));
}

// acc + a * b, one rounding: a and b are widened floats, so a * b is exact.
inline V MulAdd(V acc, V a, V b)
{
  return _mm256_fmadd_pd(a, b, acc);
}

inline V Magnitude(V x)
{
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}

// The sums over k < upto of row i's multipliers times u_k, the values kept in
// the accumulators of rows k, for rows i and (when Pair) i + 1 side by side:
// every sum starts from zero and takes its terms in increasing k, in its own
// register.
template <int C, bool Pair>
inline __attribute__((always_inline)) void RowSums(
  LaneSystems& s, int i, int upto, V (&a)[C], V (&b)[C])
{
  V sum0[C];
  V sum1[C];
  for (int c = 0; c < C; ++c)
  {
    sum0[c] = _mm256_setzero_pd();
    sum1[c] = _mm256_setzero_pd();
  }
  const float* row0 = s.At(i, 0);
  const float* row1 = s.At(i + (Pair ? 1 : 0), 0);
  const V* u = &s.AccOf(0, 0);
  for (int k = 0; k < upto; ++k)
  {
    const V l0 = Widen(row0 + k * Lanes);
    const V l1 = Pair ? Widen(row1 + k * Lanes) : l0;
    for (int c = 0; c < C; ++c)
    {
      sum0[c] = MulAdd(sum0[c], l0, u[k * PanelColumns + c]);
      if (Pair)
      {
        sum1[c] = MulAdd(sum1[c], l1, u[k * PanelColumns + c]);
      }
    }
  }
  for (int c = 0; c < C; ++c)
  {
    a[c] = sum0[c];
    b[c] = sum1[c];
  }
}

// RowSums for row i alone or, when pair, with row i + 1.
template <int C>
inline __attribute__((always_inline)) void RowSumsOf(
  LaneSystems& s, int i, int upto, bool pair, V (&a)[C], V (&b)[C])
{
  if (pair)
  {
    RowSums<C, true>(s, i, upto, a, b);
  }
  else
  {
    RowSums<C, false>(s, i, upto, a, b);
  }
}

// The panel's C columns, starting at column first, brought up to date with
// the terms of columns 0..first-1, as EliminateTerms does for one system:
// rows above the panel to their final values, the others holding their sums.
// Each row's sum is formed whole, in registers, two rows at a time; a row
// above the panel needs the final values of the rows before it, the last of
// them only for its last term.
template <int C>
void EliminatePanel(LaneSystems& s, int first)
{
  const int m = s.M;
  V a[C];
  V b[C];
  for (int i = 0; i < first; i += 2)
  {
    const bool pair = i + 1 < first;
    RowSumsOf(s, i, i, pair, a, b);
    for (int c = 0; c < C; ++c)
    {
      const V x = Widen(s.At(i, first + c));
      s.AccOf(i, c) = i == 0 ? x : Finish(x, a[c]);
    }
    if (pair)
    {
      const V last = Widen(s.At(i + 1, i));
      for (int c = 0; c < C; ++c)
      {
        s.AccOf(i + 1, c) =
          Finish(Widen(s.At(i + 1, first + c)), MulAdd(b[c], last, s.AccOf(i, c)));
      }
    }
  }
  for (int i = first; i < m; i += 2)
  {
    const bool pair = i + 1 < m;
    RowSumsOf(s, i, first, pair, a, b);
    for (int c = 0; c < C; ++c)
    {
      s.AccOf(i, c) = a[c];
      if (pair)
      {
        s.AccOf(i + 1, c) = b[c];
      }
    }
  }
}

// Rows j..m-1 of column j (panel column l) brought to their final values
// (unless j is 0) and each lane's pivot row found, as FinishColumn does: the
// topmost row of the largest magnitude, in two interleaved runs.
inline void FinishColumn(LaneSystems& s, int j, int l, V& h, V& p)
{
  const int m = s.M;
  auto value = [&](int i)
  {
    float* at = s.At(i, j);
    if (j == 0)
    {
      return Magnitude(Widen(at));
    }
    const V v = Finish(Widen(at), s.AccOf(i, l));
    Store(at, v);
    return Magnitude(v);
  };
  h = value(j);
  p = _mm256_set1_pd(j);
  V most[2] = { h, h };
  V row[2] = { p, p };
  const V one = _mm256_set1_pd(1.0);
  V r = _mm256_add_pd(p, one);
  for (int i = j + 1; i < m; ++i)
  {
    const int t = (i - j - 1) & 1;
    const V a = value(i);
    const V larger = _mm256_cmp_pd(a, most[t], _CMP_GT_OQ);
    most[t] = _mm256_blendv_pd(most[t], a, larger);
    row[t] = _mm256_blendv_pd(row[t], r, larger);
    r = _mm256_add_pd(r, one);
  }
  h = most[0];
  p = row[0];
  const V better = _mm256_or_pd(_mm256_cmp_pd(most[1], h, _CMP_GT_OQ),
    _mm256_and_pd(_mm256_cmp_pd(most[1], h, _CMP_EQ_OQ), _mm256_cmp_pd(row[1], p, _CMP_LT_OQ)));
  h = _mm256_blendv_pd(h, most[1], better);
  p = _mm256_blendv_pd(p, row[1], better);
}

// Exchanges rows j and p of lane `lane`: the matrix, the right-hand side and
// the panel's accumulators.
inline void SwapRows(LaneSystems& s, int lane, int j, int p)
{
  float* a = s.At(j, 0) + lane;
  float* b = s.At(p, 0) + lane;
  const int elements = s.M * Lanes;
  for (int e = 0; e < elements; e += Lanes)
  {
    const float t = a[e];
    a[e] = b[e];
    b[e] = t;
  }
  const float t = s.B[j * Lanes + lane];
  s.B[j * Lanes + lane] = s.B[p * Lanes + lane];
  s.B[p * Lanes + lane] = t;
  double* accJ = reinterpret_cast<double*>(&s.AccOf(j, 0));
  double* accP = reinterpret_cast<double*>(&s.AccOf(p, 0));
  for (int c = 0; c < PanelColumns; ++c)
  {
    const double x = accJ[c * Lanes + lane];
    accJ[c * Lanes + lane] = accP[c * Lanes + lane];
    accP[c * Lanes + lane] = x;
  }
}

// The panel of C columns from first: elimination, then each column's pivot,
// exchange and scaling in turn, its terms added to the panel's later columns.
// Returns the lanes refused so far (one bit each), d updated.
template <int C>
int FactorPanel(LaneSystems& s, int first, V& d, int refused)
{
  const int m = s.M;
  const V epsilon = _mm256_set1_pd(static_cast<double>(SingularityRatio));
  EliminatePanel<C>(s, first);
  for (int l = 0; l < C; ++l)
  {
    const int j = first + l;
    V h;
    V p;
    FinishColumn(s, j, l, h, p);
    for (int i = first; i < j; ++i)
    {
      Store(s.At(i, j), s.AccOf(i, l));
    }
    d = _mm256_blendv_pd(h, d, _mm256_cmp_pd(d, h, _CMP_GT_OQ));
    refused |= _mm256_movemask_pd(_mm256_cmp_pd(h, _mm256_mul_pd(d, epsilon), _CMP_NGE_UQ));
    if (refused == (1 << Lanes) - 1)
    {
      return refused;
    }
    alignas(16) int pivot[Lanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(pivot), _mm256_cvtpd_epi32(p));
    for (int lane = 0; lane < Lanes; ++lane)
    {
      if (pivot[lane] != j)
      {
        SwapRows(s, lane, j, pivot[lane]);
      }
    }
    const V r = Round(_mm256_div_pd(_mm256_set1_pd(1.0), Widen(s.At(j, j))));
    if (l + 1 < C)
    {
      V u[C];
      for (int c = l + 1; c < C; ++c)
      {
        const V x = Widen(s.At(j, first + c));
        u[c] = j == 0 ? x : Finish(x, s.AccOf(j, c));
        s.AccOf(j, c) = u[c];
      }
      for (int i = j + 1; i < m; ++i)
      {
        const V multiplier = Round(_mm256_mul_pd(r, Widen(s.At(i, j))));
        Store(s.At(i, j), multiplier);
        for (int c = l + 1; c < C; ++c)
        {
          s.AccOf(i, c) = MulAdd(s.AccOf(i, c), multiplier, u[c]);
        }
      }
    }
    else
    {
      for (int i = j + 1; i < m; ++i)
      {
        Store(s.At(i, j), _mm256_mul_pd(r, Widen(s.At(i, j))));
      }
    }
  }
  for (int i = 0; i < first; ++i)
  {
    for (int c = 0; c < C; ++c)
    {
      Store(s.At(i, first + c), s.AccOf(i, c));
    }
  }
  return refused;
}

// Forward substitution (the same elimination with b as the one column), then
// back substitution, each row's sum starting from the value found last.
void Substitute(LaneSystems& s)
{
  const int m = s.M;
  V* acc = s.Acc;
  for (int i = 0; i < m; ++i)
  {
    acc[i] = _mm256_setzero_pd();
  }
  V u = Widen(s.B);
  for (int k = 0; k < m; ++k)
  {
    acc[k] = u;
    if (k + 1 == m)
    {
      break;
    }
    const V next = MulAdd(acc[k + 1], Widen(s.At(k + 1, k)), u);
    for (int i = k + 2; i < m; ++i)
    {
      acc[i] = MulAdd(acc[i], Widen(s.At(i, k)), u);
    }
    u = Finish(Widen(s.B + (k + 1) * Lanes), next);
  }
  for (int i = 1; i < m; ++i)
  {
    Store(s.B + i * Lanes, acc[i]);
  }

  V next = _mm256_setzero_pd();
  for (int i = m - 1; i >= 0; --i)
  {
    V sum = _mm256_setzero_pd();
    if (i + 1 < m)
    {
      sum = MulAdd(_mm256_setzero_pd(), Widen(s.At(i, i + 1)), next);
      for (int k = i + 2; k < m; ++k)
      {
        sum = MulAdd(sum, Widen(s.At(i, k)), Widen(s.B + k * Lanes));
      }
    }
    next = Round(_mm256_div_pd(_mm256_sub_pd(Widen(s.B + i * Lanes), sum), Widen(s.At(i, i))));
    Store(s.B + i * Lanes, next);
  }
}

// Four systems in, lane l from system[l].
void Interleave(LaneSystems& s, float* const* A, float* const* b)
{
  const std::size_t elements = static_cast<std::size_t>(s.M) * s.M;
  std::size_t e = 0;
  for (; e + 4 <= elements; e += 4)
  {
    __m128 r0 = _mm_loadu_ps(A[0] + e);
    __m128 r1 = _mm_loadu_ps(A[1] + e);
    __m128 r2 = _mm_loadu_ps(A[2] + e);
    __m128 r3 = _mm_loadu_ps(A[3] + e);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_store_ps(s.W + e * Lanes, r0);
    _mm_store_ps(s.W + (e + 1) * Lanes, r1);
    _mm_store_ps(s.W + (e + 2) * Lanes, r2);
    _mm_store_ps(s.W + (e + 3) * Lanes, r3);
  }
  for (; e < elements; ++e)
  {
    for (int l = 0; l < Lanes; ++l)
    {
      s.W[e * Lanes + l] = A[l][e];
    }
  }
  for (int i = 0; i < s.M; ++i)
  {
    for (int l = 0; l < Lanes; ++l)
    {
      s.B[i * Lanes + l] = b[l][i];
    }
  }
}

// The last column into q0, as SolveLU leaves it after a solve.
void LastColumnToWork(const float* A, int m, float* q0)
{
  if (m >= 2)
  {
    for (int i = 0; i < m; ++i)
    {
      q0[i] = A[static_cast<std::size_t>(i) * m + m - 1];
    }
  }
}

// Lane l's results out to its own system.
void WriteBack(const LaneSystems& s, int l, float* A, float* b, float* q0)
{
  const int m = s.M;
  const std::size_t elements = static_cast<std::size_t>(m) * m;
  for (std::size_t e = 0; e < elements; ++e)
  {
    A[e] = s.W[e * Lanes + l];
  }
  for (int i = 0; i < m; ++i)
  {
    b[i] = s.B[i * Lanes + l];
  }
  LastColumnToWork(A, m, q0);
}

// Every lane's results out, four elements of four lanes at a time.
void WriteBackAll(const LaneSystems& s, float* const* A, float* const* b, float* const* q0)
{
  const int m = s.M;
  const std::size_t elements = static_cast<std::size_t>(m) * m;
  std::size_t e = 0;
  for (; e + 4 <= elements; e += 4)
  {
    __m128 r0 = _mm_load_ps(s.W + e * Lanes);
    __m128 r1 = _mm_load_ps(s.W + (e + 1) * Lanes);
    __m128 r2 = _mm_load_ps(s.W + (e + 2) * Lanes);
    __m128 r3 = _mm_load_ps(s.W + (e + 3) * Lanes);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(A[0] + e, r0);
    _mm_storeu_ps(A[1] + e, r1);
    _mm_storeu_ps(A[2] + e, r2);
    _mm_storeu_ps(A[3] + e, r3);
  }
  for (; e < elements; ++e)
  {
    for (int l = 0; l < Lanes; ++l)
    {
      A[l][e] = s.W[e * Lanes + l];
    }
  }
  for (int l = 0; l < Lanes; ++l)
  {
    for (int i = 0; i < m; ++i)
    {
      b[l][i] = s.B[i * Lanes + l];
    }
    LastColumnToWork(A[l], m, q0[l]);
  }
}

// Systems 0..used-1 of the arrays, of order 1 to SolveLULanesMaxOrder; the
// lanes from used on repeat system 0 and are not written back.
void SolveFour(float* const* A, float* const* b, int m, float* const* q0, int* results, int used)
{
  float* laneA[Lanes];
  float* laneB[Lanes];
  for (int l = 0; l < Lanes; ++l)
  {
    laneA[l] = A[l < used ? l : 0];
    laneB[l] = b[l < used ? l : 0];
  }
  LaneSystems s;
  s.M = m;
  Interleave(s, laneA, laneB);
  V d = _mm256_setzero_pd();
  int refused = 0;
  const int everyLane = (1 << Lanes) - 1;
  for (int first = 0; first < m && refused != everyLane; first += PanelColumns)
  {
    switch (m - first < PanelColumns ? m - first : PanelColumns)
    {
      case 1:
        refused = FactorPanel<1>(s, first, d, refused);
        break;
      case 2:
        refused = FactorPanel<2>(s, first, d, refused);
        break;
      case 3:
        refused = FactorPanel<3>(s, first, d, refused);
        break;
      default:
        refused = FactorPanel<4>(s, first, d, refused);
        break;
    }
  }
  if (refused != everyLane)
  {
    Substitute(s);
  }
  if (used == Lanes && refused == 0)
  {
    WriteBackAll(s, A, b, q0);
    for (int l = 0; l < Lanes; ++l)
    {
      results[l] = 0;
    }
    return;
  }
  for (int l = 0; l < used; ++l)
  {
    if (refused & (1 << l))
    {
      results[l] = SolveLUAvx2(A[l], b[l], m, q0[l]);
    }
    else
    {
      WriteBack(s, l, A[l], b[l], q0[l]);
      results[l] = 0;
    }
  }
}
}

void SolveLULanesAvx2(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  for (int s = 0; s < count; s += Lanes)
  {
    const int used = count - s < Lanes ? count - s : Lanes;
    SolveFour(A + s, b + s, m, q0 + s, results + s, used);
  }
}

#else

void SolveLULanesAvx2(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  SolveLUBatchPortable(A, b, count, m, q0, results);
}

#endif
