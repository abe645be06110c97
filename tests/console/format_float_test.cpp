// Floats in the program's general notation: six significant digits, fixed
// for decimal exponents -4 to 5 of the rounded value, otherwise scientific with
// a signed three-digit exponent.

#include "console/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct FloatCase
{
  float Value;
  const char* Text;
};

void PrintTo(const FloatCase& row, std::ostream* out)
{
  *out << row.Text;
}

const FloatCase FloatCases[] = {
  { 0.5f, "0.5" },
  { 2.0f, "2" },
  { 1.5e6f, "1.5e+006" },
  { 0.0000123456789f, "1.23457e-005" },
  { -0.5f, "-0.5" },
  { -123.456f, "-123.456" },
  { -1.5e6f, "-1.5e+006" },
  { -0.00001234f, "-1.234e-005" },
  { 1.0f / 3.0f, "0.333333" },
  { 0.1f, "0.1" },           // 0.100000001490116 as a double
  { 12345.678f, "12345.7" }, // 12345.677734375
  // Rounding to six digits that carries into a new leading digit.
  { 999999.5f, "1e+006" },
  { -999999.5f, "-1e+006" },
  { 999999.4f, "999999" }, // 999999.375
  { 99999.95f, "100000" }, // 99999.953125
  { 9.999995f, "10" },     // 9.99999523...
  { 9.9999996e-5f, "0.0001" },
  // Both sides of the fixed/scientific boundary.
  { 0.0001f, "0.0001" }, // 9.99999974737875e-05, rounds up to x = -4
  { 0.000099999f, "9.9999e-005" },
  { 0.00001f, "1e-005" },
  { 123456.0f, "123456" },
  { 100000.0f, "100000" },
  { 1000000.0f, "1e+006" },
  { 1234567.0f, "1.23457e+006" },
  // Extremes of float.
  { std::numeric_limits<float>::max(), "3.40282e+038" },
  { -std::numeric_limits<float>::max(), "-3.40282e+038" },
  { std::numeric_limits<float>::min(), "1.17549e-038" },
  { std::numeric_limits<float>::denorm_min(), "1.4013e-045" },
  { 1e38f, "1e+038" },
  { 1e-10f, "1e-010" },
  { 0.0f, "0" },
  { -0.0f, "-0" },
  { std::numeric_limits<float>::infinity(), "inf" },
  { -std::numeric_limits<float>::infinity(), "-inf" },
  { std::numeric_limits<float>::quiet_NaN(), "nan" },
};

class GeneralNotation : public testing::TestWithParam<FloatCase>
{
};

TEST_P(GeneralNotation, WritesSixSignificantDigits)
{
  EXPECT_EQ(FormatFloat(GetParam().Value), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneralNotation, testing::ValuesIn(FloatCases));

TEST(GeneralNotation, WritesNegativeNaNWithoutASign)
{
  EXPECT_EQ(FormatFloat(-std::numeric_limits<float>::quiet_NaN()), "nan");
}
}
