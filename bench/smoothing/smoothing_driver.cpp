// Runs the smoothing passes on a model file and reports the result's size.
// Usage: smoothing_driver <model.vtk> <N> <iterations>
#include "passes.h"

#include "console.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
  if (argc != 4)
  {
    std::cerr << "usage: smoothing_driver <model.vtk> <N> <iterations>\n";
    return 2;
  }
  try
  {
    const SmoothingRun run = RunSmoothingPasses(argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
    WriteLine("Result points: " + FormatInt(run.ResultMesh->GetNumberOfPoints()));
    return 0;
  }
  catch (const char* message)
  {
    WriteErrorLine(message);
    return 1;
  }
  catch (const RunError& error)
  {
    WriteErrorLine(error.what());
    return 1;
  }
}
