// The whole run of the program, from the start banner to the farewell banner,
// inside the one top-level handler.
#ifndef VELMORA_RUN_H
#define VELMORA_RUN_H

#include <istream>

// Runs the program on its argument vector, reading typed answers from in.
// Returns the process exit code: 0 for a run that ends in order; 1 for a run
// that could not go on: the solver's storage could not be had (its message alone
// on standard error) or the input or output was refused (its RunError reported
// as one line on standard error).
int RunVelmora(int argc, char** argv, std::istream& in);

#endif
