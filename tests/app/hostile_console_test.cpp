// Hostile answers at the console and on the command line, run against the
// real program on a real model without a display: input that ends early, NUL
// bytes, very long words, numbers of 15, 16 and 40 digits, signs and "0x"
// alone, values past an int, words that only begin like numbers. None may
// crash or hang the program; each either runs to the farewell banner or stops,
// before any pass, with the one clear line decided for it, exit code 1.
#include "support/run_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace
{
const std::string Stars = "***************************************************\n";
const std::string Farewell = Stars + "Thank you for using our application\n" + Stars;
const std::string NoViewer =
  "The comparison viewer is skipped: no display is available (DISPLAY is not set).\n";

// The tetrahedron's corners are sqrt(3) from the origin, so a run says where
// it is smoothed.
const std::string TetraPlaced =
  "The model reaches 1.73205 from the origin, beyond the fit's range of 1.1: it is smoothed in a "
  "copy with the middle of its bounding box, (0, 0, 0), moved to the origin and scaled by "
  "0.144338, "
  "and the result is moved back.\n";

// The refusals as decided, for the 4-point tetrahedron saved as "tetra.vtk".
const std::string NoName = "No model file name: standard input ended before one was typed\n";
const std::string NameTooLong = "Model file name typed is longer than the 255 characters allowed\n";
const std::string NameHasNul = "Model file name typed contains a NUL character\n";
const std::string NoN = "No number of local points N: standard input ended before one was typed\n";
std::string NotWhole(const std::string& parameter, const std::string& shown)
{
  return parameter + ": \"" + shown + "\" is not a whole number\n";
}
std::string OutOfRange(const std::string& parameter, const std::string& text)
{
  return parameter + ": \"" + text +
    "\" is outside the whole numbers taken, -2147483648 to "
    "2147483647\n";
}
std::string TooLong(const std::string& parameter, const std::string& first15)
{
  return parameter + ": \"" + first15 +
    "...\" is longer than the 15 characters a typed number may have\n";
}
const std::string Passes = "Number of iterations";

struct HostileCase
{
  std::string Name;
  std::vector<std::string> Arguments; // after the program name
  std::string Input;                  // standard input, closed after it
  int Passes;                         // passes of a run to the end; 0 when it stops
  std::string Err;                    // the whole of standard error when it stops
  std::string Echo = "";              // a line standard output must hold, if any
};

// A literal with NUL bytes in it, all of it but the terminating zero.
template <std::size_t Size>
std::string Bytes(const char (&text)[Size])
{
  return std::string(text, Size - 1);
}

std::ostream& operator<<(std::ostream& out, const HostileCase& row)
{
  return out << row.Name;
}

const HostileCase Cases[] = {
  // Input that ends early.
  { "InputEndsRightAfterTheName", {}, "tetra.vtk", 0, NoN },
  { "InputEndsInsideN", {}, "tetra.vtk\n2", 1, "" },
  { "InputEndsInsideABlankRun", { "tetra.vtk" }, std::string(5000, ' '), 0, NoN },
  { "InputOfBlanksOnly", {}, " \t\r\n\v\f", 0, NoName },
  { "WindowsLineEnds", {}, "tetra.vtk\r\n2\r\n3\r\n", 3, "" },
  // NUL bytes.
  { "NulInsideTheName", {}, Bytes("tet\0ra.vtk\n2\n1\n"), 0, NameHasNul },
  { "NulBeforeTheName", {}, Bytes("\0tetra.vtk\n2\n1\n"), 0, NameHasNul },
  { "NulWhereNBegins", {}, Bytes("tetra.vtk\n\0 2\n3\n"), 0, NotWhole("N", "\\x00") },
  { "NulWhereIterationsBegin", {}, Bytes("tetra.vtk\n2\0 3\n"), 0, NotWhole("N", "2\\x00") },
  // Very long words.
  { "NameOfAHundredThousandCharacters", {}, std::string(100000, 'm') + "\n2\n1\n", 0, NameTooLong },
  { "WordOfAHundredThousandLettersAsN", { "tetra.vtk" }, std::string(100000, 'x') + "\n5\n", 0,
    TooLong("N", std::string(15, 'x')) },
  { "HundredThousandDigitsAsN", { "tetra.vtk" }, std::string(100000, '1') + "\n1\n", 0,
    TooLong("N", std::string(15, '1')) },
  { "MegabyteOfBlanksBeforeN", { "tetra.vtk" }, std::string(1 << 20, ' ') + "2\n3\n", 3, "" },
  // 15, 16 and 40 digits: at most 15 characters make a typed number, and a
  // longer word is refused, never split into two answers.
  { "FifteenDigitOctalN", { "tetra.vtk" }, "000000000000003\n2\n", 2, "" },
  { "FifteenDigitDecimalN", { "tetra.vtk" }, "100000000000000\n2\n", 0,
    OutOfRange("N", "100000000000000") },
  { "SixteenDigitN", { "tetra.vtk" }, "0000000000000002\n", 0, TooLong("N", "000000000000000") },
  { "TwentyThreeDigitN", { "tetra.vtk" }, "00000000000000000000020\n", 0,
    TooLong("N", "000000000000000") },
  { "SixteenDigitIterations", { "tetra.vtk", "2" }, "0000000000000001\n", 0,
    TooLong(Passes, "000000000000000") },
  { "FortyDigitNegativeN", { "tetra.vtk" }, "-" + std::string(39, '9') + "\n1\n", 0,
    TooLong("N", "-" + std::string(14, '9')) },
  { "FortyDigitNOnTheCommandLine", { "tetra.vtk", std::string(40, '1'), "1" }, "", 0,
    OutOfRange("N", std::string(40, '1')) },
  // Signs and 0x alone.
  { "MinusAloneAsN", { "tetra.vtk" }, "-\n2\n", 0, NotWhole("N", "-") },
  { "PlusAloneAsIterations", { "tetra.vtk", "2" }, "+\n", 0, NotWhole(Passes, "+") },
  { "SignsAloneOnTheCommandLine", { "tetra.vtk", "-", "+" }, "", 0, NotWhole("N", "-") },
  { "ZeroXAloneAsN", { "tetra.vtk" }, "0x\n2\n", 0, NotWhole("N", "0x") },
  { "ZeroXAloneAsIterations", { "tetra.vtk", "2" }, "0x\n", 0, NotWhole(Passes, "0x") },
  // Values past an int.
  { "TypedNJustPastAnInt", { "tetra.vtk" }, "2147483648\n1\n", 0, OutOfRange("N", "2147483648") },
  { "TypedHexNPastAnInt", { "tetra.vtk" }, "0x80000000\n1\n", 0, OutOfRange("N", "0x80000000") },
  { "TypedNJustBelowAnInt", { "tetra.vtk" }, "-2147483649\n1\n", 0,
    OutOfRange("N", "-2147483649") },
  { "CommandLineValuesPastAnInt", { "tetra.vtk", "4294967298", "4294967297" }, "", 0,
    OutOfRange("N", "4294967298") },
  { "CommandLineIterationsPastAnInt", { "tetra.vtk", "2", "4294967316" }, "", 0,
    OutOfRange(Passes, "4294967316") },
  // Words that only begin like numbers, or are none.
  { "CommandLineWord", { "tetra.vtk", "abc", "3" }, "", 0, NotWhole("N", "abc") },
  { "CommandLineEmpty", { "tetra.vtk", "", "3" }, "", 0, NotWhole("N", "") },
  { "CommandLineHex", { "tetra.vtk", "0x14", "3" }, "", 0, NotWhole("N", "0x14") },
  { "CommandLineTrailingLetters", { "tetra.vtk", "20abc", "3" }, "", 0, NotWhole("N", "20abc") },
  { "CommandLineExponent", { "tetra.vtk", "2", "2.9e3" }, "", 0, NotWhole(Passes, "2.9e3") },
  { "CommandLineControlCharacter", { "tetra.vtk", "2\x1b[31m", "3" }, "", 0,
    NotWhole("N", "2\\x1b[31m") },
  { "TypedWord", { "tetra.vtk" }, "abc\n3\n", 0, NotWhole("N", "abc") },
  { "TypedTwentyForNAsksNoMore", { "tetra.vtk" }, "twenty\n3\n", 0, NotWhole("N", "twenty") },
  { "TypedSignsTogether", { "tetra.vtk" }, "+-5\n3\n", 0, NotWhole("N", "+-5") },
  { "TypedTrailingLetters", { "tetra.vtk" }, "20abc\n3\n", 0, NotWhole("N", "20abc") },
  { "TypedFractionAsN", { "tetra.vtk" }, "2.5\n3\n", 0, NotWhole("N", "2.5") },
  { "TypedFractionAsIterations", { "tetra.vtk", "2" }, "2.7\n", 0, NotWhole(Passes, "2.7") },
  { "TypedOctalDigitOutOfBase", { "tetra.vtk" }, "08\n3\n", 0, NotWhole("N", "08") },
  { "TypedHexAndOctalKeepTheirBases", { "tetra.vtk" }, "0x2 03\n", 3, "" },
};

class HostileConsole : public testing::TestWithParam<HostileCase>
{
protected:
  static void SetUpTestSuite() { unsetenv("DISPLAY"); }

  void SetUp() override
  {
    this->Folder = this->Scratch.Path();
    fs::copy_file(
      fs::path(VELMORA_SOURCE_DIR) / "tests/data/tetra.vtk", this->Folder / "tetra.vtk");
  }

  TempDir Scratch;
  fs::path Folder;
};

TEST_P(HostileConsole, RunsOrStopsWithTheDecidedError)
{
  const HostileCase& row = GetParam();
  std::vector<std::string> argv = { "velmora" };
  argv.insert(argv.end(), row.Arguments.begin(), row.Arguments.end());
  ProcessOptions options;
  options.Input = row.Input;
  options.WorkingDirectory = this->Folder.string();
  options.TimeoutSeconds = 120;
  const ProcessResult result = RunProcess(VELMORA_BINARY, argv, options);

  ASSERT_FALSE(result.TimedOut);
  ASSERT_EQ(result.Signal, 0) << "ended by signal " << result.Signal << "\n" << result.Err;
  const bool written = fs::exists(this->Folder / "smoothed_shape.vtk");
  if (row.Passes > 0)
  {
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Err, TetraPlaced + NoViewer);
    std::size_t passLines = 0;
    for (std::size_t at = result.Out.find("Iteration number "); at != std::string::npos;
         at = result.Out.find("Iteration number ", at + 1))
    {
      ++passLines;
    }
    EXPECT_EQ(passLines, static_cast<std::size_t>(row.Passes)) << result.Out;
    EXPECT_NE(result.Out.find("\nRMS error: "), std::string::npos) << result.Out;
    EXPECT_TRUE(result.Out.size() >= Farewell.size() &&
      result.Out.compare(result.Out.size() - Farewell.size(), Farewell.size(), Farewell) == 0)
      << result.Out;
    EXPECT_TRUE(written);
  }
  else
  {
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, row.Err);
    EXPECT_EQ(result.Out.find("Starting calculations..."), std::string::npos) << result.Out;
    EXPECT_EQ(result.Out.find("Thank you"), std::string::npos) << result.Out;
    EXPECT_FALSE(written);
  }
  if (!row.Echo.empty())
  {
    EXPECT_NE(result.Out.find(row.Echo), std::string::npos) << result.Out;
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileConsole, testing::ValuesIn(Cases),
  [](const testing::TestParamInfo<HostileCase>& info) { return info.param.Name; });
}
