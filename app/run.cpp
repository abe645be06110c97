#include "run.h"

#include "console.h"
#include "dialogue.h"
#include "passes.h"
#include "results.h"

int RunVelmora(int argc, char** argv, std::istream& in)
{
  try
  {
    WriteStartBanner();
    const RunParameters parameters = ObtainRunParameters(argc, argv, in);
    const SmoothingRun run =
      RunSmoothingPasses(parameters.FileName, parameters.N, parameters.Iterations);
    PresentResults(run.InputMesh, run.ResultMesh);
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
