#include "solve_lu.h"

int SolveLU(float* A, float* b, int m, float* q0)
{
  return SolveLUReference(A, b, m, q0);
}
