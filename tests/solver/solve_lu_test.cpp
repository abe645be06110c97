// The worked systems of the LU solve, with their exact results, run against
// the reference transcription, the production solve and each of its variants.
#include "solver/solve_lu.h"
#include "solver/solve_lu_paths.h"

#include "float_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Solve = int (*)(float*, float*, int, float*);

struct Implementation
{
  const char* Name;
  Solve Function;
};

void PrintTo(const Implementation& implementation, std::ostream* out)
{
  *out << implementation.Name;
}

const Implementation Implementations[] = {
  { "Reference", SolveLUReference },
  { "Production", SolveLU },
  { "Portable", SolveLUPortable },
  { "Avx2", SolveLUAvx2 },
};

const float Epsilon = FromBits(0x26901D7Du);
const float BelowEpsilon = FromBits(0x26901D7Cu);
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();
const float Untouched = 42.5f;

// One system. An empty expectation for A means "not checked"; an empty one for
// q0 means q0 must be left as it was given (every entry Untouched). An expected
// NaN matches any NaN, every other value must match bit for bit.
struct Case
{
  std::string Name;
  int M;
  std::vector<float> A;
  std::vector<float> B;
  int Result;
  std::vector<float> AAfter;
  std::vector<float> Q0After;
  std::vector<float> BAfter;
};

const std::vector<Case>& Cases()
{
  static const std::vector<Case> cases = {
    // Column 0: rows 1 and 2 tie at 7, row 1 is exchanged to the top; with
    // r = single(1/7) the multipliers are single(r*-3) = -0.42857146 and
    // single(r*7) = 1. Column 1: candidates -1 - (-0.42857146*8) = 2.4285717
    // and -2 - 8 = -10, so rows 1 and 2 change places; multiplier
    // single(single(1/-10) * 2.4285717) = -0.24285717. Column 2: U = 6, 7 - 6 = 1,
    // 5 - (-0.42857146*6 + -0.24285717*1) = 7.8142858, summed in double.
    { "WorkedExample3x3", 3, { -3, -1, 5, 7, 8, 6, 7, -2, 7 }, { -1, 8, -3 }, 0,
      { 7, 8, 6, 1, -10, 1, FromBits(0xBEDB6DB8u), FromBits(0xBE78AF8Du), FromBits(0x40FA0EA1u) },
      { 6, 1, FromBits(0x40FA0EA1u) },
      { FromBits(0xBDAC3A04u), FromBits(0x3F8C66F6u), FromBits(0xBCFE9896u) } },
    { "TieKeepsTopRow", 2, { 1, 2, -1, 3 }, { 5, 6 }, 0, { 1, 2, -1, 5 }, { 2, 5 },
      { FromBits(0x3F199998u), FromBits(0x400CCCCDu) } },
    // 1/epsilon = 999999996372506.3..., which rounds to this float.
    { "PivotAtThreshold", 2, { 1, 0, 0, Epsilon }, { 1, 1 }, 0, { 1, 0, 0, Epsilon },
      { 0, Epsilon }, { 1, FromBits(0x58635FA9u) } },
    { "PivotBelowThreshold", 2, { 1, 0, 0, BelowEpsilon }, { 1, 1 }, -1, { 1, 0, 0, BelowEpsilon },
      { 0, BelowEpsilon }, { 1, 1 } },
    { "EqualRows", 2, { 1, 1, 1, 1 }, { 1, 2 }, -1, { 1, 1, 1, 0 }, { 1, 0 }, { 1, 2 } },
    // Column 0 passes (0 is not below 0), its reciprocal is infinite, the
    // multiplier inf*0 is NaN and column 1's pivot candidate becomes NaN.
    { "FirstColumnZero", 2, { 0, 1, 0, 2 }, { 3, 4 }, -1, { 0, 1, NaN, NaN }, { 1, NaN },
      { 3, 4 } },
    { "OrderZero", 0, { 7, 8 }, { 9 }, 0, { 7, 8 }, {}, { 9 } },
    { "NegativeOrder", -3, { 7, 8 }, { 9 }, 0, { 7, 8 }, {}, { 9 } },
    { "OrderOne", 1, { 4 }, { 3 }, 0, { 4 }, {}, { 0.75f } },
    { "OrderOneZeroPivot", 1, { 0 }, { 3 }, 0, { 0 }, {}, { Inf } },
    { "OrderOneZeroPivotZeroRhs", 1, { 0 }, { 0 }, 0, { 0 }, {}, { NaN } },
    { "OrderOneNaNPivot", 1, { NaN }, { 3 }, -1, { NaN }, {}, { 3 } },
    { "Identity", 4, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
      { FromBits(0x3DCCCCCDu), -7.25f, FromBits(0x00000001u), 1e30f }, 0,
      { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 }, { 0, 0, 0, 1 },
      { FromBits(0x3DCCCCCDu), -7.25f, FromBits(0x00000001u), 1e30f } },
  };
  return cases;
}

bool Matches(float expected, float actual)
{
  return std::isnan(expected) ? std::isnan(actual) : ToBits(expected) == ToBits(actual);
}

void ExpectFloats(const char* what, const std::vector<float>& expected, const float* actual)
{
  for (std::size_t k = 0; k < expected.size(); ++k)
  {
    EXPECT_TRUE(Matches(expected[k], actual[k]))
      << what << "[" << k << "]: expected " << expected[k] << " (0x" << std::hex
      << ToBits(expected[k]) << "), got " << actual[k] << " (0x" << ToBits(actual[k]) << std::dec
      << ")";
  }
}

class SolveLUCase : public ::testing::TestWithParam<Implementation>
{
};

TEST_P(SolveLUCase, WorkedSystemsGiveTheirExactBits)
{
  if (GetParam().Function == SolveLUAvx2 && !SolveLUHasAvx2())
  {
    GTEST_SKIP() << "no AVX2 on this processor";
  }
  for (const Case& c : Cases())
  {
    SCOPED_TRACE(c.Name);
    std::vector<float> a = c.A;
    std::vector<float> b = c.B;
    std::vector<float> q0(c.M > 0 ? c.M : 1, Untouched);

    EXPECT_EQ(c.Result, GetParam().Function(a.data(), b.data(), c.M, q0.data()));
    ExpectFloats("A", c.AAfter, a.data());
    ExpectFloats("b", c.BAfter, b.data());
    ExpectFloats(
      "q0", c.Q0After.empty() ? std::vector<float>(q0.size(), Untouched) : c.Q0After, q0.data());
  }
}

INSTANTIATE_TEST_SUITE_P(Both, SolveLUCase, ::testing::ValuesIn(Implementations),
  [](const ::testing::TestParamInfo<Implementation>& info) { return info.param.Name; });
}
