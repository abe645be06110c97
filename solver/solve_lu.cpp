#include "solver/solve_lu.h"

#include "solver/solve_lu_paths.h"

int SolveLU(float* A, float* b, int m, float* q0)
{
  return SolveLUHasAvx2() ? SolveLUAvx2(A, b, m, q0) : SolveLUPortable(A, b, m, q0);
}
