// The LU solve of several systems of one order at once, one system to each
// lane of registers of doubles, written once for every instruction set that
// runs it: solve_lu_lanes_avx2.cpp (four systems to a register) and
// solve_lu_lanes_avx512.cpp (eight) include it inside their own unnamed
// namespace, after defining
//
//   Lanes        the doubles of a register, one system each;
//   MostRegisters  the registers of systems solved side by side at most;
//   V, F         a register of Lanes doubles and one of Lanes floats;
//   VZero, VSet, VSub, VMul, VDiv, MulAdd (a fused a * b + acc);
//   Narrow (V to F, rounded), WidenF (F to V, exact);
//   FLoad, FStore (aligned), FZero, FSet, FAdd, FAbs;
//   FGreater, FEqual, FLess (masks), FOr, FAnd, FBlend (b where the mask is
//   set, else a);
//   FToInts (each lane to an int, the float being exact);
//   BelowMask (one bit a lane where h >= limit does not hold, NaN included).
//
// Every one of them is a single IEEE operation of each lane, the same in both
// instruction sets, so the two give the same bits.
//
// Why. A single system of a few dozen unknowns leaves most of the core idle:
// each column waits for its pivot, its reciprocal and the updates before it,
// and the substitutions are chains of dependent operations (the back
// substitution's sums start from the value found last, so each row is one
// chain of multiply-adds that nothing can shorten). Independent systems in the
// lanes of a register give each of those chains several systems' work; two or
// three registers of systems give the processor two or three such chains to
// run side by side, where an add's latency of three or four cycles and two
// pipes want eight multiply-adds in flight. The sums of the panel updates,
// whose chains are independent already, are formed one register of systems
// at a time, two rows by four columns in registers.
//
// On a processor whose floating-point units are 128 bits wide (an AVX2
// instruction costs two there) the lanes still pay: the work per system is
// the same as with two systems to a 128-bit register, and the registers side
// by side give its longer chains the independent work they wait for. Where
// the units are 512 bits wide, eight systems to a register halve the
// instructions a system needs again.
//
// How it stays exact. Every lane computes each value of its system as
// SolveLU does: an element's terms added in increasing order into one double
// accumulator of its own (fused multiply-adds of widened floats, whose
// products are exact), the same roundings to float, the same pivot rule and
// row exchanges. Panels of four columns share the work of the terms, as the
// eight-column panels of SolveLUColumns do; the width changes the order in
// which elements are formed, never the operations that form one. The systems
// are copied into one block with the lanes of each element side by side, and
// the results copied back. A system refused as singular is solved again on
// its own from its untouched input, so that it is left exactly as SolveLU
// leaves it; the other lanes never depend on it.
//
// No include guard: each instruction set's file includes it once.

constexpr int PanelColumns = 4;

inline V Widen(const float* p)
{
  return WidenF(FLoad(p));
}

inline void Store(float* p, V x)
{
  FStore(p, Narrow(x));
}

// single(x), widened back.
inline V Round(V x)
{
  return WidenF(Narrow(x));
}

// single(x - acc), widened back.
inline V Finish(V x, V acc)
{
  return Round(VSub(x, acc));
}

// Everything of one call for R registers of systems, on the stack. Element
// (i, k) of system g * Lanes + l is W[(i * M + k) * Width + g * Lanes + l].
template <int R>
struct LaneSystems
{
  static constexpr int Width = R * Lanes;
  int M;
  alignas(64) float W[SolveLULanesMaxOrder * SolveLULanesMaxOrder * Width];
  alignas(64) float B[SolveLULanesMaxOrder * Width];
  V Acc[SolveLULanesMaxOrder * PanelColumns * R];

  // Element (i, k) for the block's order m. The order is passed in, held by
  // the caller: the block's vector stores may alias any member, so M itself
  // would be read again after each of them.
  float* At(int m, int i, int k) { return this->W + (static_cast<std::size_t>(i) * m + k) * Width; }
  float* BAt(int i) { return this->B + i * Width; }
  // The accumulators of row i, panel column c: one for each register.
  V* AccOf(int i, int c) { return this->Acc + (i * PanelColumns + c) * R; }
};

// The sums over k < upto of row i's multipliers times u_k, the values kept in
// the accumulators of rows k, for register g of rows i .. i + Rows - 1 side by
// side: every sum starts from zero and takes its terms in increasing k, in
// its own register.
template <int R, int C, int Rows>
inline __attribute__((always_inline)) void RowSums(
  LaneSystems<R>& s, int g, int i, int upto, V (*out)[C])
{
  V sum[Rows][C];
  for (int r = 0; r < Rows; ++r)
  {
    for (int c = 0; c < C; ++c)
    {
      sum[r][c] = VZero();
    }
  }
  constexpr int Width = LaneSystems<R>::Width;
  const int m = s.M;
  const float* row = s.At(m, i, 0) + g * Lanes;
  const std::size_t rowStride = static_cast<std::size_t>(m) * Width;
  const V* u = s.AccOf(0, 0) + g;
  for (int k = 0; k < upto; ++k)
  {
    V l[Rows];
    for (int r = 0; r < Rows; ++r)
    {
      l[r] = Widen(row + r * rowStride + k * Width);
    }
    for (int c = 0; c < C; ++c)
    {
      const V x = u[(k * PanelColumns + c) * R];
      for (int r = 0; r < Rows; ++r)
      {
        sum[r][c] = MulAdd(sum[r][c], l[r], x);
      }
    }
  }
  for (int r = 0; r < Rows; ++r)
  {
    for (int c = 0; c < C; ++c)
    {
      out[r][c] = sum[r][c];
    }
  }
}

// The panel's C columns, starting at column first, brought up to date with
// the terms of columns 0..first-1, as EliminateTerms does for one system:
// rows above the panel to their final values, the others holding their sums.
// Each row's sum is formed whole, in registers, several rows at a time; a row
// above the panel needs the final values of the rows before it, the last of
// them only for its last term, so the registers take turns row by row there
// and their chains overlap.
template <int R, int C>
void EliminatePanel(LaneSystems<R>& s, int first)
{
  const int m = s.M;
  for (int i = 0; i < first; i += 2)
  {
    const bool pair = i + 1 < first;
    for (int g = 0; g < R; ++g)
    {
      V sum[2][C] = {};
      if (pair)
      {
        RowSums<R, C, 2>(s, g, i, i, sum);
      }
      else
      {
        RowSums<R, C, 1>(s, g, i, i, sum);
      }
      for (int c = 0; c < C; ++c)
      {
        const V x = Widen(s.At(m, i, first + c) + g * Lanes);
        s.AccOf(i, c)[g] = i == 0 ? x : Finish(x, sum[0][c]);
      }
      if (pair)
      {
        const V last = Widen(s.At(m, i + 1, i) + g * Lanes);
        for (int c = 0; c < C; ++c)
        {
          s.AccOf(i + 1, c)[g] = Finish(Widen(s.At(m, i + 1, first + c) + g * Lanes),
            MulAdd(sum[1][c], last, s.AccOf(i, c)[g]));
        }
      }
    }
  }
  for (int i = first; i < m; i += 2)
  {
    for (int g = 0; g < R; ++g)
    {
      V sum[2][C] = {};
      const int rows = m - i < 2 ? m - i : 2;
      if (rows == 2)
      {
        RowSums<R, C, 2>(s, g, i, first, sum);
      }
      else
      {
        RowSums<R, C, 1>(s, g, i, first, sum);
      }
      for (int r = 0; r < rows; ++r)
      {
        for (int c = 0; c < C; ++c)
        {
          s.AccOf(i + r, c)[g] = sum[r][c];
        }
      }
    }
  }
}

// Rows j..m-1 of column j (panel column l) brought to their final values
// (unless j is 0) and each lane's pivot magnitude h and row p found, as
// FinishColumn does: the topmost row of the largest magnitude. The values are
// floats, so their magnitudes are compared as floats, with the row numbers
// (exact) beside them. With one register of systems the rows go to two
// interleaved runs, merged at the end; with more, each register's own run is
// a chain beside the others'.
template <int R>
inline void FinishColumn(LaneSystems<R>& s, int j, int l, F (&h)[R], F (&p)[R])
{
  constexpr int Runs = R == 1 ? 2 : 1;
  const int m = s.M;
  auto value = [&](int i, int g)
  {
    float* at = s.At(m, i, j) + g * Lanes;
    if (j == 0)
    {
      return FAbs(FLoad(at));
    }
    const F v = Narrow(VSub(Widen(at), s.AccOf(i, l)[g]));
    FStore(at, v);
    return FAbs(v);
  };
  F most[Runs][R];
  F row[Runs][R];
  const F top = FSet(static_cast<float>(j));
  for (int g = 0; g < R; ++g)
  {
    const F first = value(j, g);
    for (int t = 0; t < Runs; ++t)
    {
      most[t][g] = first;
      row[t][g] = top;
    }
  }
  const F one = FSet(1.0f);
  F r = FAdd(top, one);
  for (int i = j + 1; i < m; ++i)
  {
    const int t = Runs == 1 ? 0 : (i - j - 1) & 1;
    for (int g = 0; g < R; ++g)
    {
      const F a = value(i, g);
      const F larger = FGreater(a, most[t][g]);
      most[t][g] = FBlend(most[t][g], a, larger);
      row[t][g] = FBlend(row[t][g], r, larger);
    }
    r = FAdd(r, one);
  }
  for (int g = 0; g < R; ++g)
  {
    h[g] = most[0][g];
    p[g] = row[0][g];
    if (Runs == 2)
    {
      const F m1 = most[Runs - 1][g];
      const F r1 = row[Runs - 1][g];
      const F better = FOr(FGreater(m1, h[g]), FAnd(FEqual(m1, h[g]), FLess(r1, p[g])));
      h[g] = FBlend(h[g], m1, better);
      p[g] = FBlend(p[g], r1, better);
    }
  }
}

// Exchanges rows j and p of system `system`: the matrix, the right-hand side
// and the panel's accumulators.
template <int R>
inline void SwapRows(LaneSystems<R>& s, int system, int j, int p)
{
  constexpr int Width = LaneSystems<R>::Width;
  const int m = s.M;
  float* a = s.At(m, j, 0) + system;
  float* b = s.At(m, p, 0) + system;
  const int elements = m * Width;
  for (int e = 0; e < elements; e += Width)
  {
    const float t = a[e];
    a[e] = b[e];
    b[e] = t;
  }
  const float t = s.BAt(j)[system];
  s.BAt(j)[system] = s.BAt(p)[system];
  s.BAt(p)[system] = t;
  const int g = system / Lanes;
  const int lane = system % Lanes;
  for (int c = 0; c < PanelColumns; ++c)
  {
    double* accJ = reinterpret_cast<double*>(s.AccOf(j, c) + g);
    double* accP = reinterpret_cast<double*>(s.AccOf(p, c) + g);
    const double x = accJ[lane];
    accJ[lane] = accP[lane];
    accP[lane] = x;
  }
}

// The panel of C columns from first: elimination, then each column's pivot,
// exchange and scaling in turn, its terms added to the panel's later columns.
// Returns the systems refused so far (one bit each), d updated.
template <int R, int C>
int FactorPanel(LaneSystems<R>& s, int first, F (&d)[R], int refused)
{
  constexpr int Width = LaneSystems<R>::Width;
  const int m = s.M;
  const V epsilon = VSet(static_cast<double>(SingularityRatio));
  EliminatePanel<R, C>(s, first);
  for (int l = 0; l < C; ++l)
  {
    const int j = first + l;
    F h[R];
    F p[R];
    FinishColumn<R>(s, j, l, h, p);
    for (int i = first; i < j; ++i)
    {
      for (int g = 0; g < R; ++g)
      {
        Store(s.At(m, i, j) + g * Lanes, s.AccOf(i, l)[g]);
      }
    }
    for (int g = 0; g < R; ++g)
    {
      d[g] = FBlend(h[g], d[g], FGreater(d[g], h[g]));
      // h >= d * epsilon in doubles, where the product is exact.
      refused |= BelowMask(WidenF(h[g]), VMul(WidenF(d[g]), epsilon)) << (g * Lanes);
    }
    if (refused == (1 << Width) - 1)
    {
      return refused;
    }
    for (int g = 0; g < R; ++g)
    {
      int pivot[Lanes];
      FToInts(p[g], pivot);
      for (int lane = 0; lane < Lanes; ++lane)
      {
        if (pivot[lane] != j)
        {
          SwapRows<R>(s, g * Lanes + lane, j, pivot[lane]);
        }
      }
    }
    V r[R];
    for (int g = 0; g < R; ++g)
    {
      r[g] = Round(VDiv(VSet(1.0), Widen(s.At(m, j, j) + g * Lanes)));
    }
    if (l + 1 < C)
    {
      V u[C][R];
      for (int c = l + 1; c < C; ++c)
      {
        for (int g = 0; g < R; ++g)
        {
          const V x = Widen(s.At(m, j, first + c) + g * Lanes);
          u[c][g] = j == 0 ? x : Finish(x, s.AccOf(j, c)[g]);
          s.AccOf(j, c)[g] = u[c][g];
        }
      }
      for (int i = j + 1; i < m; ++i)
      {
        for (int g = 0; g < R; ++g)
        {
          float* at = s.At(m, i, j) + g * Lanes;
          const F rounded = Narrow(VMul(r[g], Widen(at)));
          FStore(at, rounded);
          const V multiplier = WidenF(rounded);
          for (int c = l + 1; c < C; ++c)
          {
            V* acc = s.AccOf(i, c) + g;
            *acc = MulAdd(*acc, multiplier, u[c][g]);
          }
        }
      }
    }
    else
    {
      for (int i = j + 1; i < m; ++i)
      {
        for (int g = 0; g < R; ++g)
        {
          float* at = s.At(m, i, j) + g * Lanes;
          Store(at, VMul(r[g], Widen(at)));
        }
      }
    }
  }
  for (int i = 0; i < first; ++i)
  {
    for (int c = 0; c < C; ++c)
    {
      for (int g = 0; g < R; ++g)
      {
        Store(s.At(m, i, first + c) + g * Lanes, s.AccOf(i, c)[g]);
      }
    }
  }
  return refused;
}

// Forward substitution (the same elimination with b as the one column), then
// back substitution, each row's sum starting from the value found last.
template <int R>
void Substitute(LaneSystems<R>& s)
{
  const int m = s.M;
  V* acc = s.Acc;
  for (int i = 0; i < m * R; ++i)
  {
    acc[i] = VZero();
  }
  V u[R];
  for (int g = 0; g < R; ++g)
  {
    u[g] = Widen(s.BAt(0) + g * Lanes);
  }
  for (int k = 0; k < m; ++k)
  {
    for (int g = 0; g < R; ++g)
    {
      acc[k * R + g] = u[g];
    }
    if (k + 1 == m)
    {
      break;
    }
    V next[R];
    for (int g = 0; g < R; ++g)
    {
      next[g] = MulAdd(acc[(k + 1) * R + g], Widen(s.At(m, k + 1, k) + g * Lanes), u[g]);
    }
    for (int i = k + 2; i < m; ++i)
    {
      for (int g = 0; g < R; ++g)
      {
        acc[i * R + g] = MulAdd(acc[i * R + g], Widen(s.At(m, i, k) + g * Lanes), u[g]);
      }
    }
    for (int g = 0; g < R; ++g)
    {
      u[g] = Finish(Widen(s.BAt(k + 1) + g * Lanes), next[g]);
    }
  }
  for (int i = 1; i < m; ++i)
  {
    for (int g = 0; g < R; ++g)
    {
      Store(s.BAt(i) + g * Lanes, acc[i * R + g]);
    }
  }

  V next[R];
  for (int g = 0; g < R; ++g)
  {
    next[g] = VZero();
  }
  for (int i = m - 1; i >= 0; --i)
  {
    V sum[R];
    for (int g = 0; g < R; ++g)
    {
      sum[g] = VZero();
    }
    if (i + 1 < m)
    {
      for (int g = 0; g < R; ++g)
      {
        sum[g] = MulAdd(VZero(), Widen(s.At(m, i, i + 1) + g * Lanes), next[g]);
      }
      for (int k = i + 2; k < m; ++k)
      {
        for (int g = 0; g < R; ++g)
        {
          sum[g] = MulAdd(sum[g], Widen(s.At(m, i, k) + g * Lanes), Widen(s.BAt(k) + g * Lanes));
        }
      }
    }
    for (int g = 0; g < R; ++g)
    {
      next[g] =
        Round(VDiv(VSub(Widen(s.BAt(i) + g * Lanes), sum[g]), Widen(s.At(m, i, i) + g * Lanes)));
      Store(s.BAt(i) + g * Lanes, next[g]);
    }
  }
}

// The systems in, lane l from system l, four lanes at a time.
template <int R>
void Interleave(LaneSystems<R>& s, float* const* A, float* const* b)
{
  constexpr int Width = LaneSystems<R>::Width;
  const int m = s.M;
  const std::size_t elements = static_cast<std::size_t>(m) * m;
  for (int q = 0; q < Width; q += 4)
  {
    float* const* a = A + q;
    float* w = s.W + q;
    std::size_t e = 0;
    for (; e + 4 <= elements; e += 4)
    {
      __m128 r0 = _mm_loadu_ps(a[0] + e);
      __m128 r1 = _mm_loadu_ps(a[1] + e);
      __m128 r2 = _mm_loadu_ps(a[2] + e);
      __m128 r3 = _mm_loadu_ps(a[3] + e);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_store_ps(w + e * Width, r0);
      _mm_store_ps(w + (e + 1) * Width, r1);
      _mm_store_ps(w + (e + 2) * Width, r2);
      _mm_store_ps(w + (e + 3) * Width, r3);
    }
    for (; e < elements; ++e)
    {
      for (int l = 0; l < 4; ++l)
      {
        w[e * Width + l] = a[l][e];
      }
    }
  }
  for (int i = 0; i < m; ++i)
  {
    for (int l = 0; l < Width; ++l)
    {
      s.BAt(i)[l] = b[l][i];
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

// System l's results out to its own storage.
template <int R>
void WriteBack(const LaneSystems<R>& s, int l, float* A, float* b, float* q0)
{
  constexpr int Width = LaneSystems<R>::Width;
  const int m = s.M;
  const std::size_t elements = static_cast<std::size_t>(m) * m;
  for (std::size_t e = 0; e < elements; ++e)
  {
    A[e] = s.W[e * Width + l];
  }
  for (int i = 0; i < m; ++i)
  {
    b[i] = s.B[i * Width + l];
  }
  LastColumnToWork(A, m, q0);
}

// System l's solution out to its own storage.
template <int R>
void WriteSolution(const LaneSystems<R>& s, int l, float* b)
{
  constexpr int Width = LaneSystems<R>::Width;
  const int m = s.M;
  for (int i = 0; i < m; ++i)
  {
    b[i] = s.B[i * Width + l];
  }
}

// Every system's results out, four elements of four systems at a time.
template <int R>
void WriteBackAll(const LaneSystems<R>& s, float* const* A, float* const* b, float* const* q0)
{
  constexpr int Width = LaneSystems<R>::Width;
  const int m = s.M;
  const std::size_t elements = static_cast<std::size_t>(m) * m;
  for (int q = 0; q < Width; q += 4)
  {
    float* const* a = A + q;
    const float* w = s.W + q;
    std::size_t e = 0;
    for (; e + 4 <= elements; e += 4)
    {
      __m128 r0 = _mm_load_ps(w + e * Width);
      __m128 r1 = _mm_load_ps(w + (e + 1) * Width);
      __m128 r2 = _mm_load_ps(w + (e + 2) * Width);
      __m128 r3 = _mm_load_ps(w + (e + 3) * Width);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(a[0] + e, r0);
      _mm_storeu_ps(a[1] + e, r1);
      _mm_storeu_ps(a[2] + e, r2);
      _mm_storeu_ps(a[3] + e, r3);
    }
    for (; e < elements; ++e)
    {
      for (int l = 0; l < 4; ++l)
      {
        a[l][e] = w[e * Width + l];
      }
    }
  }
  for (int l = 0; l < Width; ++l)
  {
    for (int i = 0; i < m; ++i)
    {
      b[l][i] = s.B[i * Width + l];
    }
    LastColumnToWork(A[l], m, q0[l]);
  }
}

// Systems 0..used-1 of the arrays, of order 1 to SolveLULanesMaxOrder, in R
// registers; the lanes from used on repeat system 0 and are not written back.
// Without factors only the solved systems' solutions are.
template <int R>
void SolveGroup(
  float* const* A, float* const* b, int m, float* const* q0, int* results, int used, bool factors)
{
  constexpr int Width = LaneSystems<R>::Width;
  float* laneA[Width];
  float* laneB[Width];
  for (int l = 0; l < Width; ++l)
  {
    laneA[l] = A[l < used ? l : 0];
    laneB[l] = b[l < used ? l : 0];
  }
  LaneSystems<R> s;
  s.M = m;
  Interleave<R>(s, laneA, laneB);
  F d[R];
  for (int g = 0; g < R; ++g)
  {
    d[g] = FZero();
  }
  int refused = 0;
  const int everyLane = (1 << Width) - 1;
  for (int first = 0; first < m && refused != everyLane; first += PanelColumns)
  {
    switch (m - first < PanelColumns ? m - first : PanelColumns)
    {
      case 1:
        refused = FactorPanel<R, 1>(s, first, d, refused);
        break;
      case 2:
        refused = FactorPanel<R, 2>(s, first, d, refused);
        break;
      case 3:
        refused = FactorPanel<R, 3>(s, first, d, refused);
        break;
      default:
        refused = FactorPanel<R, 4>(s, first, d, refused);
        break;
    }
  }
  if (refused != everyLane)
  {
    Substitute<R>(s);
  }
  if (used == Width && refused == 0 && factors)
  {
    WriteBackAll<R>(s, A, b, q0);
    for (int l = 0; l < Width; ++l)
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
      if (factors)
      {
        WriteBack<R>(s, l, A[l], b[l], q0[l]);
      }
      else
      {
        WriteSolution<R>(s, l, b[l]);
      }
      results[l] = 0;
    }
  }
}

// SolveLULanes of the paths' header for this instruction set: count systems
// of order 1 to SolveLULanesMaxOrder, up to MostRegisters registers of them
// at a time.
void SolveLanes(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results, bool factors)
{
  static_assert(MostRegisters >= 1 && MostRegisters <= 3, "a group of one, two or three registers");
  constexpr int Most = MostRegisters * Lanes;
  for (int s = 0; s < count; s += Most)
  {
    const int used = count - s < Most ? count - s : Most;
    switch ((used + Lanes - 1) / Lanes)
    {
      case 1:
        SolveGroup<1>(A + s, b + s, m, q0 + s, results + s, used, factors);
        break;
      case 2:
        SolveGroup<2>(A + s, b + s, m, q0 + s, results + s, used, factors);
        break;
      default:
        SolveGroup<MostRegisters>(A + s, b + s, m, q0 + s, results + s, used, factors);
        break;
    }
  }
}
