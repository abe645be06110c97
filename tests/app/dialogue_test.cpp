// The console dialogue, run against the real program and, for the parameters
// it yields, in process: a table of command lines and typed answers with the
// exact transcript each one must give.

#include "console.h"
#include "dialogue.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const std::string Stars = "***************************************************\n";
const std::string Banner = Stars + "Velmora\nInformation:\nVersion 0.0 \n" + Stars;
const std::string Usage = "Usage: velmora <filename> <N> <number_of_iterations>\n" + Stars;
const std::string Farewell = Stars + "Thank you for using our application\n" + Stars;
const std::string AskName = "Enter file name for the model\n>";
const std::string AskN = "Enter number of local points N\n>";
const std::string AskIterations = "Enter number of iterations \n>";

const std::string Name255(255, 'm');
const std::string Name256(256, 'm');
const std::string Name300(300, 'm');

struct DialogueCase
{
  std::string Name;
  std::vector<std::string> Arguments; // after the program name
  std::string Model;                  // file name the tiny model is copied to, if any
  std::string Input;
  bool InputEnds;                     // standard input closed after Input; else it stays
                                      // open and the program must not wait for more
  std::string Out;
  std::string Err;
  int ExitCode;
  RunParameters Parameters;           // what the dialogue yields, when it ends in order
};

// Standard output redirected into a string while it lives.
class CapturedConsole
{
public:
  CapturedConsole()
    : Saved(std::cout.rdbuf(this->Out.rdbuf()))
  {
  }
  ~CapturedConsole() { std::cout.rdbuf(this->Saved); }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  std::string Text() const { return this->Out.str(); }

private:
  std::ostringstream Out;
  std::streambuf* Saved;
};

std::ostream& operator<<(std::ostream& out, const DialogueCase& row)
{
  return out << row.Name;
}

const DialogueCase Cases[] = {
  { "NoArguments", {}, "tetra.vtk", "tetra.vtk\n5\n2\n", false,
    Banner + Usage + AskName + AskN + AskIterations + Farewell, "", 0, { "tetra.vtk", 5, 2 } },
  { "OneArgument", { "tetra.vtk" }, "tetra.vtk", "5\n2\n", false,
    Banner + Usage + "File name: tetra.vtk\n" + AskN + AskIterations + Farewell, "", 0,
    { "tetra.vtk", 5, 2 } },
  { "TwoArguments", { "tetra.vtk", "5" }, "tetra.vtk", "2\n", false,
    Banner + Usage + "File name: tetra.vtk\nNumber of local points N: 5\n" + AskIterations +
      Farewell,
    "", 0, { "tetra.vtk", 5, 2 } },
  { "ThreeArguments", { "tetra.vtk", "5", "2" }, "tetra.vtk", "", false,
    Banner + Usage + "File name: tetra.vtk\nNumber of local points N: 5\n"
                     "Number of iterations: 2\n" + Farewell,
    "", 0, { "tetra.vtk", 5, 2 } },
  { "FourOrMoreArguments", { "tetra.vtk", "5", "2", "extra", "more" }, "tetra.vtk", "", false,
    Banner + "File name: tetra.vtk\nNumber of local points N: 5\nNumber of iterations: 2\n" +
      Farewell,
    "", 0, { "tetra.vtk", 5, 2 } },
  { "CommandLineNWithoutDigits", { "tetra.vtk", "many", "2", "x" }, "tetra.vtk", "", false,
    Banner + "File name: tetra.vtk\nNumber of local points N: 0\nNumber of iterations: 2\n" +
      Farewell,
    "", 0, { "tetra.vtk", 0, 2 } },
  { "CommandLineSignsAndBlanks", { "tetra.vtk", " \t-7x", "+3", "x" }, "tetra.vtk", "", false,
    Banner + "File name: tetra.vtk\nNumber of local points N: -7\nNumber of iterations: 3\n" +
      Farewell,
    "", 0, { "tetra.vtk", -7, 3 } },
  { "TwoNumbersOnTheNLine", { "tetra.vtk" }, "tetra.vtk", "12 3\n", false,
    Banner + Usage + "File name: tetra.vtk\n" + AskN + AskIterations + Farewell, "", 0,
    { "tetra.vtk", 12, 3 } },
  { "TypedOctalAndHex", { "tetra.vtk" }, "tetra.vtk", "010\n0x10\n", false,
    Banner + Usage + "File name: tetra.vtk\n" + AskN + AskIterations + Farewell, "", 0,
    { "tetra.vtk", 8, 16 } },
  { "CommandLineOctalAndHexAreDecimal", { "tetra.vtk", "010", "0x10" }, "tetra.vtk", "", false,
    Banner + Usage + "File name: tetra.vtk\nNumber of local points N: 10\n"
                     "Number of iterations: 0\n" + Farewell,
    "", 0, { "tetra.vtk", 10, 0 } },
  { "TypedNameWithABlank", {}, "my", "my model.vtk\n", false,
    Banner + Usage + AskName + AskN + AskIterations + Farewell, "", 0, { "my", 0, 1 } },
  { "InputEndsBeforeTheName", {}, "", "", true, Banner + Usage + AskName,
    "No model file name: standard input ended before one was typed\n", 1, {} },
  { "InputEndsBeforeN", {}, "", "tetra.vtk\n  \n", true, Banner + Usage + AskName + AskN,
    "No number of local points N: standard input ended before one was typed\n", 1, {} },
  { "InputEndsBeforeTheIterations", {}, "tetra.vtk", "tetra.vtk 5", true,
    Banner + Usage + AskName + AskN + AskIterations + Farewell, "", 0, { "tetra.vtk", 5, 1 } },
  { "TypedName255Characters", {}, Name255, Name255 + "\n5 2\n", false,
    Banner + Usage + AskName + AskN + AskIterations + Farewell, "", 0, { Name255, 5, 2 } },
  { "TypedName256Characters", {}, "", Name256 + "\n5 2\n", false, Banner + Usage + AskName,
    "Model file name typed is longer than the 255 characters allowed\n", 1, {} },
  { "LongNameOnTheCommandLine", { Name300, "5", "2" }, "", "", false,
    Banner + Usage + "File name: " + Name300 + "\nNumber of local points N: 5\n"
                                             "Number of iterations: 2\n" + Farewell,
    "", 0, { Name300, 5, 2 } },
};

class Dialogue : public testing::TestWithParam<DialogueCase>
{
protected:
  void SetUp() override
  {
    this->WorkingDirectory = fs::temp_directory_path() /
      ("velmora-dialogue-" + std::to_string(::getpid()) + "-" + GetParam().Name);
    fs::create_directories(this->WorkingDirectory);
    if (!GetParam().Model.empty())
    {
      fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "tests/data/tetra.vtk",
        this->WorkingDirectory / GetParam().Model, fs::copy_options::overwrite_existing);
    }
  }

  void TearDown() override { fs::remove_all(this->WorkingDirectory); }

  fs::path WorkingDirectory;
};

TEST_P(Dialogue, ProgramGivesTheTranscript)
{
  const DialogueCase& row = GetParam();
  std::vector<std::string> argv{ "velmora" };
  argv.insert(argv.end(), row.Arguments.begin(), row.Arguments.end());

  ProcessOptions options;
  options.Input = row.Input;
  options.KeepInputOpen = !row.InputEnds;
  options.WorkingDirectory = this->WorkingDirectory.string();
  options.TimeoutSeconds = 20;
  const ProcessResult result = RunProcess(VELMORA_BINARY, argv, options);

  ASSERT_FALSE(result.TimedOut) << "waited for input it should not need";
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.Out, row.Out);
  EXPECT_EQ(result.Err, row.Err);
  EXPECT_EQ(result.ExitCode, row.ExitCode);
}

TEST_P(Dialogue, YieldsTheParameters)
{
  const DialogueCase& row = GetParam();
  std::vector<const char*> argv{ "velmora" };
  for (const std::string& argument : row.Arguments)
  {
    argv.push_back(argument.c_str());
  }
  std::istringstream in(row.Input);
  const CapturedConsole console;
  if (row.ExitCode != 0)
  {
    EXPECT_THROW(ObtainRunParameters(static_cast<int>(argv.size()), argv.data(), in), RunError);
    return;
  }
  const RunParameters parameters =
    ObtainRunParameters(static_cast<int>(argv.size()), argv.data(), in);
  EXPECT_EQ(parameters.FileName, row.Parameters.FileName);
  EXPECT_EQ(parameters.N, row.Parameters.N);
  EXPECT_EQ(parameters.Iterations, row.Parameters.Iterations);
}

INSTANTIATE_TEST_SUITE_P(Cases, Dialogue, testing::ValuesIn(Cases),
  [](const testing::TestParamInfo<DialogueCase>& info) { return info.param.Name; });

TEST(DialogueWithoutProgramName, WritesAnEmptyName)
{
  const std::vector<const char*> argv{ nullptr };
  std::istringstream in("tetra.vtk 5 2");
  const CapturedConsole console;
  const RunParameters parameters = ObtainRunParameters(0, argv.data(), in);

  EXPECT_EQ(console.Text(),
    "Usage:  <filename> <N> <number_of_iterations>\n" + Stars + AskName + AskN + AskIterations);
  EXPECT_EQ(parameters.FileName, "tetra.vtk");
  EXPECT_EQ(parameters.Iterations, 2);
}
}
