#include "app/run.h"

#include "app/dialogue.h"
#include "app/pass_report.h"
#include "app/results.h"
#include "io/model_checks.h"

#include "console/console.h"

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
  try
  {
    WriteStartBanner();
    const RunParameters parameters = ObtainRunParameters(argc, argv, in);
    ConsolePassReport report;
    const SmoothedModel smoothed =
      SmoothModelFile(parameters.FileName, parameters.N, parameters.Iterations, report);
    PresentResults(smoothed.Input.Mesh, smoothed.Result);
    WriteFarewellBanner();
    return 0;
  }
  catch (const char* message)
  {
    // The solver's storage could not be had: nothing ran, so the run failed.
    WriteErrorLine(message);
    return 1;
  }
  catch (const RunError& error)
  {
    WriteErrorLine(error.what());
    return 1;
  }
}
