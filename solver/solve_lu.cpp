#include "solver/solve_lu.h"

#include "solver/solve_lu_paths.h"

namespace
{
bool UseAvx2()
{
  static const bool use = SolveLUHasAvx2();
  return use;
}
}

int SolveLU(float* A, float* b, int m, float* q0)
{
  return UseAvx2() ? SolveLUAvx2(A, b, m, q0) : SolveLUPortable(A, b, m, q0);
}
