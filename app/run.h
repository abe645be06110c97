// The whole run of the program, from the start banner to the farewell banner,
// inside the one top-level handler.
#ifndef VELMORA_RUN_H
#define VELMORA_RUN_H

#include <istream>

// Runs the program on its argument vector, reading typed answers from in.
// Returns the process exit code: 0 for a run that ends in order, including one
// ended by the solver's allocation failure (its message alone on standard
// error); 1 for a refused run (its RunError reported as one line on standard error).
int RunVelmora(int argc, char** argv, std::istream& in);

#endif
