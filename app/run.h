// The whole run of the program, from the start banner to the farewell banner,
// inside the one top-level handler; and its middle, a model file smoothed.
#ifndef VELMORA_RUN_H
#define VELMORA_RUN_H

#include "io/model_input.h"
#include "smoothing/passes.h"

#include <istream>
#include <string>

// Runs the program on its argument vector (app/options.h), reading typed
// answers from in. Returns the process exit code: 0 for a run that ends in
// order, the result saved and the viewer ended by the user or skipped, and for
// --help and --version; 1 for a run that could not go on: the solver's storage
// could not be had (its message alone on standard error) or the input or
// output was refused (its RunError reported as one line on standard error);
// CommandLineExitCode for a command line with an unknown option, an option
// without its value or a value refused (that line and the usage line on
// standard error, nothing on standard output). A viewer lost once the result
// is saved ends the process with exit code 2 before this returns (see
// PresentResults).
int RunVelmora(int argc, char** argv, std::istream& in);

// A model file and what the passes made of it.
struct SmoothedModel
{
  InputModel Input;
  vtkSmartPointer<vtkPolyData> Result; // smoothed points, the input's polygons
};

// Reads and checks the model, checks n and iterations against it, and runs
// the passes on the given number of threads (0: every core the process may
// use), telling observer how they go.
// \throw RunError when the model or the parameters are refused
// \throw const char* when the solver's storage cannot be had
SmoothedModel SmoothModelFile(
  const std::string& fileName, int n, int iterations, PassObserver& observer, int threads = 0);

#endif
