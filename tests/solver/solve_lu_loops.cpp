// Built with the flags of solver/solve_lu_portable.cpp (see CMakeLists.txt).
#include "solve_lu_loops.h"

#include "solver/solve_lu_columns.h"
#include "solver/solve_lu_loop_vec.h"

int SolveLULoops(float* A, float* b, int m, float* q0)
{
  return SolveLUColumns<LoopVec>(A, b, m, q0);
}
