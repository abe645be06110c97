// The production LU solve, each of its instruction-set variants this machine
// can run and the plain-loop variant of targets without SSE2, against the
// reference transcription, bit for bit, on seeded random systems of every
// order from 1 to 80, a wider stride up to 130 (past the panels of four
// columns and their leftovers) and one order above the block the production
// solve keeps on the stack. The batch solves, on groups of systems of mixed
// kinds up to past the widest group solved side by side, against the
// reference system by system.
#include "solver/solve_lu.h"
#include "solver/solve_lu_paths.h"

#include "float_bits.h"
#include "solve_lu_loops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
enum class Kind
{
  Uniform,       // entries in [-1, 1]
  WideRange,     // magnitudes from 2^-20 to 2^20, both signs
  SmallIntegers, // entries in -2..2: many ties and exact cancellations
  Singular,      // a repeated row, a zero column or a row that is twice another
  NearThreshold, // one pivot within an ulp of the singularity ratio
  NonFinite,     // a few NaN and infinite entries
  SignedZeros,   // whole columns and rows of -0.0 and +0.0 among small integers
};

const Kind Kinds[] = { Kind::Uniform, Kind::WideRange, Kind::SmallIntegers, Kind::Singular,
  Kind::NearThreshold, Kind::NonFinite, Kind::SignedZeros };
constexpr int KindCount = sizeof Kinds / sizeof Kinds[0];

struct System
{
  std::vector<float> A;
  std::vector<float> B;
};

class Generator
{
public:
  explicit Generator(std::uint32_t seed)
    : Engine(seed)
  {
  }

  float Uniform() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(this->Engine); }
  int Index(int count) { return std::uniform_int_distribution<int>(0, count - 1)(this->Engine); }

  System Make(Kind kind, int m)
  {
    System s{ std::vector<float>(m * m), std::vector<float>(m) };
    for (float& b : s.B)
    {
      b = this->Uniform();
    }
    switch (kind)
    {
      case Kind::Uniform:
        this->Fill(s.A, [this] { return this->Uniform(); });
        break;
      case Kind::WideRange:
        this->Fill(s.A, [this] { return std::ldexp(this->Uniform(), this->Index(41) - 20); });
        break;
      case Kind::SmallIntegers:
        this->Fill(s.A, [this] { return static_cast<float>(this->Index(5) - 2); });
        break;
      case Kind::Singular:
        this->MakeSingular(s.A, m);
        break;
      case Kind::NearThreshold:
        this->MakeNearThreshold(s.A, m);
        break;
      case Kind::NonFinite:
        this->MakeNonFinite(s, m);
        break;
      case Kind::SignedZeros:
        this->MakeSignedZeros(s, m);
        break;
    }
    return s;
  }

private:
  template <typename Entry>
  void Fill(std::vector<float>& a, Entry entry)
  {
    for (float& x : a)
    {
      x = entry();
    }
  }

  void MakeSingular(std::vector<float>& a, int m)
  {
    this->Fill(a, [this] { return this->Uniform(); });
    const int from = this->Index(m);
    const int to = this->Index(m);
    switch (this->Index(3))
    {
      case 0:
        for (int k = 0; k < m; ++k)
        {
          a[to * m + k] = a[from * m + k];
        }
        break;
      case 1:
        for (int k = 0; k < m; ++k)
        {
          a[k * m + to] = 0.0f;
        }
        break;
      default:
        for (int k = 0; k < m; ++k)
        {
          a[to * m + k] = 2.0f * a[from * m + k];
        }
        break;
    }
  }

  // An upper triangle with unit diagonal, a 2 on one diagonal entry and, in a
  // later column, a pivot of 2 * epsilon moved by at most one ulp, the rows
  // shuffled so that the pivot search has to find them.
  void MakeNearThreshold(std::vector<float>& a, int m)
  {
    for (int i = 0; i < m; ++i)
    {
      for (int k = 0; k < m; ++k)
      {
        a[i * m + k] = k > i ? this->Uniform() : (k == i ? 1.0f : 0.0f);
      }
    }
    if (m >= 2)
    {
      const int big = this->Index(m - 1);
      const int small = big + 1 + this->Index(m - 1 - big);
      a[big * m + big] = 2.0f;
      const std::int64_t ulps = this->Index(3) - 1;
      a[small * m + small] =
        FromBits(static_cast<std::uint32_t>(ToBits(2.0f * FromBits(0x26901D7Du)) + ulps));
    }
    for (int i = m - 1; i > 0; --i)
    {
      const int j = this->Index(i + 1);
      for (int k = 0; k < m; ++k)
      {
        std::swap(a[i * m + k], a[j * m + k]);
      }
    }
  }

  void MakeNonFinite(System& s, int m)
  {
    this->Fill(s.A, [this] { return this->Uniform(); });
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    const int count = 1 + this->Index(3);
    for (int c = 0; c < count; ++c)
    {
      s.A[this->Index(m * m)] = specials[this->Index(3)];
    }
    if (this->Index(4) == 0)
    {
      s.B[this->Index(m)] = specials[this->Index(3)];
    }
  }

  // Sums that come to zero are where the order of the additions shows in the
  // sign: -0.0 - (+0.0) keeps the sign, 0.0 + (-0.0) loses it.
  void MakeSignedZeros(System& s, int m)
  {
    this->Fill(s.A, [this] { return static_cast<float>(this->Index(3) - 1); });
    const int count = 1 + this->Index(3);
    for (int c = 0; c < count; ++c)
    {
      const int line = this->Index(m);
      const float zero = this->Index(2) == 0 ? -0.0f : 0.0f;
      const bool column = this->Index(2) == 0;
      for (int k = 0; k < m; ++k)
      {
        s.A[column ? k * m + line : line * m + k] = zero;
      }
    }
    for (int i = 0; i < m; ++i)
    {
      s.A[i * m + i] = this->Index(4) == 0 ? -0.0f : 1.0f + static_cast<float>(this->Index(2));
    }
    for (float& b : s.B)
    {
      b = this->Index(2) == 0 ? -0.0f : static_cast<float>(this->Index(3) - 1);
    }
  }

  std::mt19937 Engine;
};

// Each buffer is followed by guard values the solves must not touch.
constexpr int Guard = 8;
const float GuardValue = FromBits(0x7F812345u);

struct Outcome
{
  std::vector<float> A;
  std::vector<float> B;
  std::vector<float> Q0;
  int Result;
};

Outcome Solve(int (*solve)(float*, float*, int, float*), const System& system, int m)
{
  Outcome run{ system.A, system.B, std::vector<float>(m + Guard, GuardValue), 0 };
  run.A.resize(m * m + Guard, GuardValue);
  run.B.resize(m + Guard, GuardValue);
  run.Result = solve(run.A.data(), run.B.data(), m, run.Q0.data());
  return run;
}

// Bit for bit, except that any NaN matches any NaN: IEEE 754 leaves the sign
// and payload of a NaN result open, and compilers may order the operands of
// a commutative operation either way.
::testing::AssertionResult SameBits(
  const char* what, const std::vector<float>& reference, const std::vector<float>& production)
{
  for (std::size_t k = 0; k < reference.size(); ++k)
  {
    const bool bothNaN = std::isnan(reference[k]) && std::isnan(production[k]);
    if (!bothNaN && ToBits(reference[k]) != ToBits(production[k]))
    {
      std::ostringstream text;
      text << what << "[" << k << "]: reference 0x" << std::hex << ToBits(reference[k])
           << ", production 0x" << ToBits(production[k]);
      return ::testing::AssertionFailure() << text.str();
    }
  }
  return ::testing::AssertionSuccess();
}

struct Variant
{
  const char* Name;
  int (*Function)(float*, float*, int, float*);
};

std::vector<Variant> Variants()
{
  std::vector<Variant> variants = { { "SolveLU", SolveLU }, { "Portable", SolveLUPortable },
    { "Loops", SolveLULoops } };
  if (SolveLUHasAvx2())
  {
    variants.push_back({ "Avx2", SolveLUAvx2 });
  }
  return variants;
}

// Solves the system with the reference and with every variant and compares
// them; returns whether the reference solved it.
bool CheckAgainstReference(const System& system, int m)
{
  const Outcome reference = Solve(SolveLUReference, system, m);
  for (const Variant& variant : Variants())
  {
    SCOPED_TRACE(variant.Name);
    const Outcome production = Solve(variant.Function, system, m);
    EXPECT_EQ(reference.Result, production.Result);
    EXPECT_TRUE(SameBits("A", reference.A, production.A));
    EXPECT_TRUE(SameBits("b", reference.B, production.B));
    EXPECT_TRUE(SameBits("q0", reference.Q0, production.Q0));
  }
  // The variants' guards were compared with these.
  for (int k = 0; k < Guard; ++k)
  {
    EXPECT_EQ(ToBits(GuardValue), ToBits(reference.A[m * m + k]));
    EXPECT_EQ(ToBits(GuardValue), ToBits(reference.B[m + k]));
    EXPECT_EQ(ToBits(GuardValue), ToBits(reference.Q0[m + k]));
  }

  // After a successful solve q0 holds the last column of U.
  if (reference.Result == 0 && m >= 2)
  {
    for (int k = 0; k < m; ++k)
    {
      EXPECT_EQ(ToBits(reference.A[k * m + m - 1]), ToBits(reference.Q0[k]));
    }
  }
  return reference.Result == 0;
}

TEST(SolveLUCrossCheck, ProductionMatchesReferenceBitForBit)
{
  int solved[KindCount] = {};
  int refused[KindCount] = {};
  std::vector<int> orders;
  for (int m = 1; m <= 80; ++m)
  {
    orders.push_back(m);
  }
  for (int m = 83; m <= 130; m += 4)
  {
    orders.push_back(m);
  }
  for (const int m : orders)
  {
    Generator generator(20240601u + static_cast<std::uint32_t>(m));
    const int repeats = m <= 80 ? 4 : 1;
    for (int kind = 0; kind < KindCount; ++kind)
    {
      for (int repeat = 0; repeat < repeats; ++repeat)
      {
        SCOPED_TRACE(
          ::testing::Message() << "m = " << m << ", kind " << kind << ", repeat " << repeat);
        const System system = generator.Make(Kinds[kind], m);
        (CheckAgainstReference(system, m) ? solved : refused)[kind]++;
        if (::testing::Test::HasFailure())
        {
          return;
        }
      }
    }
  }

  // The random systems reach both outcomes where they are meant to. A zero
  // column, a third of the singular kind, is always refused; a repeated row is
  // often solved, its rounding leaving a pivot far above the ratio.
  EXPECT_GT(refused[static_cast<int>(Kind::Singular)], 80);
  EXPECT_GT(solved[static_cast<int>(Kind::NearThreshold)], 50);
  EXPECT_GT(refused[static_cast<int>(Kind::NearThreshold)], 50);
  EXPECT_GT(solved[static_cast<int>(Kind::Uniform)], 300);
  EXPECT_GT(refused[static_cast<int>(Kind::NonFinite)], 0);
  EXPECT_GT(solved[static_cast<int>(Kind::SignedZeros)], 20);
  EXPECT_GT(refused[static_cast<int>(Kind::SignedZeros)], 20);
}

// Larger than the accumulator block the production solve keeps on the stack:
// it takes the plain loops there, with the same results.
TEST(SolveLUCrossCheck, OrderAboveTheStackBlockMatchesReference)
{
  const int m = 260;
  Generator generator(77u);
  SCOPED_TRACE("m = 260");
  EXPECT_TRUE(CheckAgainstReference(generator.Make(Kind::Uniform, m), m));
}

struct BatchVariant
{
  const char* Name;
  void (*Function)(float* const*, float* const*, int, int, float* const*, int*);
  bool Factors; // whether a solved system's A and q0 are the reference's too
};

// The AVX-512 lanes for every order and count the tests give them: past its
// orders, as SolveLUBatch.
void Avx512Lanes(float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  if (m >= 1 && m <= SolveLULanesMaxOrder)
  {
    SolveLULanesAvx512(A, b, count, m, q0, results);
  }
  else
  {
    SolveLUBatch(A, b, count, m, q0, results);
  }
}

void Avx512LanesSolutions(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  if (m >= 1 && m <= SolveLULanesMaxOrder)
  {
    SolveLULanesAvx512(A, b, count, m, q0, results, false);
  }
  else
  {
    SolveLUBatchSolutions(A, b, count, m, q0, results);
  }
}

std::vector<BatchVariant> BatchVariants()
{
  std::vector<BatchVariant> variants = { { "SolveLUBatch", SolveLUBatch, true },
    { "SolveLUBatchSolutions", SolveLUBatchSolutions, false },
    { "Portable", SolveLUBatchPortable, true } };
  if (SolveLUHasAvx2())
  {
    variants.push_back({ "Avx2", SolveLUBatchAvx2, true });
    variants.push_back({ "Avx2 solutions", SolveLUBatchSolutionsAvx2, false });
  }
  if (SolveLUHasAvx512())
  {
    variants.push_back({ "Avx512 lanes", Avx512Lanes, true });
    variants.push_back({ "Avx512 lanes solutions", Avx512LanesSolutions, false });
  }
  return variants;
}

// Groups of systems, solved ones and refused ones side by side, each left
// exactly as the reference leaves it alone: 1 to 17 (one, two or three
// registers of four or one or two of eight side by side, full or with lanes
// left over, and one past the widest group) and 33 (two widest groups and one
// left over). The
// solutions-only variants leave a solved system's A and q0 open.
TEST(SolveLUCrossCheck, BatchMatchesReferenceSystemBySystem)
{
  std::vector<int> counts;
  for (int count = 1; count <= SolveLUBatchWidth + 1; ++count)
  {
    counts.push_back(count);
  }
  counts.push_back(2 * SolveLUBatchWidth + 1);
  for (const int m : { 1, 2, 3, 5, 8, 9, 16, 17, 26, 36, 56, 64, 65, 80, 260 })
  {
    Generator generator(20250101u + static_cast<std::uint32_t>(m));
    for (const int count : counts)
    {
      if (m == 260 && count > 9)
      {
        continue; // past the lanes, one at a time whatever the count: nothing new
      }
      SCOPED_TRACE(::testing::Message() << "m = " << m << ", " << count << " systems");
      std::vector<System> systems;
      std::vector<Outcome> expected;
      for (int s = 0; s < count; ++s)
      {
        systems.push_back(generator.Make(Kinds[generator.Index(KindCount)], m));
        expected.push_back(Solve(SolveLUReference, systems.back(), m));
      }
      for (const BatchVariant& variant : BatchVariants())
      {
        SCOPED_TRACE(variant.Name);
        std::vector<Outcome> runs;
        std::vector<float*> a;
        std::vector<float*> b;
        std::vector<float*> q0;
        for (const System& system : systems)
        {
          runs.push_back({ system.A, system.B, std::vector<float>(m + Guard, GuardValue), 0 });
          runs.back().A.resize(m * m + Guard, GuardValue);
          runs.back().B.resize(m + Guard, GuardValue);
        }
        for (Outcome& run : runs)
        {
          a.push_back(run.A.data());
          b.push_back(run.B.data());
          q0.push_back(run.Q0.data());
        }
        std::vector<int> results(count, 7);
        variant.Function(a.data(), b.data(), count, m, q0.data(), results.data());
        for (int s = 0; s < count; ++s)
        {
          SCOPED_TRACE(::testing::Message() << "system " << s);
          EXPECT_EQ(expected[s].Result, results[s]);
          EXPECT_TRUE(SameBits("b", expected[s].B, runs[s].B));
          if (variant.Factors || expected[s].Result != 0)
          {
            EXPECT_TRUE(SameBits("A", expected[s].A, runs[s].A));
            EXPECT_TRUE(SameBits("q0", expected[s].Q0, runs[s].Q0));
          }
          else
          {
            // Only the guards past the buffers are known.
            EXPECT_TRUE(SameBits("A's guards",
              std::vector<float>(expected[s].A.end() - Guard, expected[s].A.end()),
              std::vector<float>(runs[s].A.end() - Guard, runs[s].A.end())));
            EXPECT_TRUE(SameBits("q0's guards",
              std::vector<float>(expected[s].Q0.end() - Guard, expected[s].Q0.end()),
              std::vector<float>(runs[s].Q0.end() - Guard, runs[s].Q0.end())));
          }
        }
      }
      if (::testing::Test::HasFailure())
      {
        return;
      }
    }
  }
}
}
