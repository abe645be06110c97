#include "app/run.h"

#include "app/dialogue.h"
#include "app/help_text.h"
#include "app/options.h"
#include "app/pass_report.h"
#include "app/results.h"
#include "io/model_bytes.h"
#include "io/model_checks.h"
#include "io/model_format.h"
#include "io/model_refusal.h"
#include "io/output_file.h"
#include "smoothing/float_model.h"
#include "smoothing/mesh_checks.h"
#include "smoothing/result_attributes.h"
#include "smoothing/vertex_threads.h"

#include "console/console.h"

#include "vtkCellData.h"
#include "vtkDataArray.h"

#include <csignal>
#include <limits>
#include <vector>

namespace
{
// VTK's OBJ reader numbers the groups of every file it reads, all 0 for a
// file without groups; one group tells nothing about the polygons, and the
// model is written as the user gave it.
void DropSingleGroupIds(vtkPolyData* mesh)
{
  vtkDataArray* groups = mesh->GetCellData()->GetArray("GroupIds");
  if (groups && groups->GetNumberOfComponents() == 1)
  {
    double range[2];
    groups->GetRange(range, 0);
    if (range[0] == range[1])
    {
      mesh->GetCellData()->RemoveArray("GroupIds");
    }
  }
}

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

int RunSmoothing(
  const char* programName, const CommandLine& line, std::istream& in, const PassesRunner& runner)
{
  WriteStartBanner();
  // A result that could not be saved is known before any work is done for it.
  CheckOutputFile(line.OutputFile);
  const std::vector<const char*> words = ParameterWords(programName, line);
  const RunParameters parameters =
    ObtainRunParameters(static_cast<int>(words.size()) - 1, words.data(), in, CheckModelFileOpens);
  ConsolePassReport report;
  SmoothingSettings settings = line.Smoothing;
  settings.Neighbours = parameters.N;
  settings.Passes = parameters.Iterations;
  report.StageStarted("Reading the model");
  const SmoothedModel smoothed =
    SmoothModelFile(parameters.FileName, settings, report, line.MaxModelBytes, runner);
  const std::string fitsLine = report.FitCheckLine();
  if (!fitsLine.empty())
  {
    WriteErrorLine(fitsLine);
  }
  ResultsChoice choice;
  choice.OutputFile = line.OutputFile;
  choice.ShowViewer = line.ShowViewer;
  choice.ModelName = parameters.FileName;
  choice.Threads = settings.Threads;
  choice.Writing = [&report](bool writing)
  { writing ? report.StageStarted("Writing the result") : report.StageEnded(); };
  PresentResults(smoothed.Input.Mesh, smoothed.Result, choice);
  WriteFarewellBanner();
  return 0;
}
}

SmoothedModel SmoothModelFile(const std::string& fileName, const SmoothingSettings& settings,
  PassObserver& observer, std::size_t maxModelBytes, const PassesRunner& runner)
{
  SmoothedModel smoothed;
  // The parser's threads: those asked for, before the model's size is known.
  const int parseThreads =
    ThreadsForRun(settings.Threads, std::numeric_limits<vtkIdType>::max(), 0);
  smoothed.Input = ReadInputModel(
    fileName, maxModelBytes == 0 ? DefaultModelByteLimit() : maxModelBytes, parseThreads);
  // The checks hold no solver: their threads are not bounded by the fit's
  // storage (N is not yet checked, and a huge one would overflow its size).
  const int threads = ThreadsForRun(settings.Threads, smoothed.Input.Mesh->GetNumberOfPoints(), 0);
  for (const std::string& problem : { MeshProblem(smoothed.Input.Mesh, threads),
         SettingsProblem(smoothed.Input.Mesh, settings.Neighbours, settings.Passes) })
  {
    if (!problem.empty())
    {
      RefuseModel(fileName, problem);
    }
  }
  // The passes take the points as floats, whichever runner runs them.
  smoothed.Result = runner(WithFloatPoints(smoothed.Input.Mesh), settings, observer);
  if (smoothed.Result)
  {
    CarryAttributes(smoothed.Input.Mesh, smoothed.Result);
    if (FormatOfFileName(fileName) == ModelFormat::Obj)
    {
      DropSingleGroupIds(smoothed.Result);
    }
  }
  return smoothed;
}

int RunVelmora(int argc, char** argv, std::istream& in, const PassesRunner& runner)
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
    WriteErrorLine(EscapeControlCharacters(programName) + ": " + error.what());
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
      return RunSmoothing(programName, line, in, runner);
    });
}
