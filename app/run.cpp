#include "app/run.h"

#include "app/dialogue.h"
#include "app/help_text.h"
#include "app/options.h"
#include "app/pass_report.h"
#include "app/results.h"
#include "io/model_checks.h"

#include "console/console.h"

#include <csignal>
#include <vector>

namespace
{
const char* ProgramName(int argc, const char* const* argv)
{
  return argc > 0 && argv[0] ? argv[0] : "";
}

// The program's name and the parameters, as the dialogue reads a command line.
std::vector<const char*> ParameterWords(const char* programName, const CommandLine& line)
{
  std::vector<const char*> words{ programName };
  for (const std::string& parameter : line.Parameters)
  {
    words.push_back(parameter.c_str());
  }
  words.push_back(nullptr);
  return words;
}

int RunSmoothing(const char* programName, const CommandLine& line, std::istream& in)
{
  WriteStartBanner();
  const std::vector<const char*> words = ParameterWords(programName, line);
  const RunParameters parameters =
    ObtainRunParameters(static_cast<int>(words.size()) - 1, words.data(), in, CheckModelFileOpens);
  ConsolePassReport report;
  const SmoothedModel smoothed =
    SmoothModelFile(parameters.FileName, parameters.N, parameters.Iterations, report, line.Threads);
  ResultsChoice choice;
  choice.OutputFile = line.OutputFile;
  choice.ShowViewer = line.ShowViewer;
  PresentResults(smoothed.Input.Mesh, smoothed.Result, choice);
  WriteFarewellBanner();
  return 0;
}
}

SmoothedModel SmoothModelFile(
  const std::string& fileName, int n, int iterations, PassObserver& observer, int threads)
{
  SmoothedModel smoothed;
  smoothed.Input = ReadInputModel(fileName);
  CheckRunParameters(fileName, smoothed.Input.Mesh, n, iterations);
  smoothed.Result = RunSmoothingPasses(smoothed.Input.Mesh, n, iterations, observer, threads);
  return smoothed;
}

int RunVelmora(int argc, char** argv, std::istream& in)
{
  // Standard output closed under the program (a pipe whose reader left) is a
  // failed write like any other, reported and ended with exit code 1.
  std::signal(SIGPIPE, SIG_IGN);
  const char* programName = ProgramName(argc, argv);
  CommandLine line;
  try
  {
    line = ParseCommandLine(argc, argv);
  }
  catch (const CommandLineError& error)
  {
    WriteErrorLine(std::string(programName) + ": " + error.what());
    WriteErrorLine(UsageLine(programName) + " (--help for more)");
    return CommandLineExitCode;
  }
  // The solver's storage that cannot be had ends the run before any pass, as
  // a failure: nothing ran.
  return ReportingRefusals(
    [&]
    {
      if (line.Help)
      {
        WriteLine(HelpText(programName));
        return 0;
      }
      if (line.Version)
      {
        WriteLine(VersionLine());
        return 0;
      }
      return RunSmoothing(programName, line, in);
    });
}
