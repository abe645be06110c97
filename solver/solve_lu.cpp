#include "solver/solve_lu.h"

#include "solver/solve_lu_paths.h"

namespace
{
bool UseAvx2()
{
  static const bool use = SolveLUHasAvx2();
  return use;
}

bool UseAvx512()
{
  static const bool use = SolveLUHasAvx512() && SolveLUHasAvx2();
  return use;
}

// Whether SolveLULanesAvx512 takes these systems: more than one AVX2
// register's worth, of an order it takes.
bool Avx512Lanes(int count, int m)
{
  return UseAvx512() && count > 4 && m >= 1 && m <= SolveLULanesMaxOrder;
}
}

int SolveLUBatchBestWidth()
{
  return UseAvx512() ? 16 : 12;
}

int SolveLU(float* A, float* b, int m, float* q0)
{
  return UseAvx2() ? SolveLUAvx2(A, b, m, q0) : SolveLUPortable(A, b, m, q0);
}

void SolveLUBatch(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  if (Avx512Lanes(count, m))
  {
    SolveLULanesAvx512(A, b, count, m, q0, results);
  }
  else if (UseAvx2())
  {
    SolveLUBatchAvx2(A, b, count, m, q0, results);
  }
  else
  {
    SolveLUBatchPortable(A, b, count, m, q0, results);
  }
}

void SolveLUBatchSolutions(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results)
{
  if (Avx512Lanes(count, m))
  {
    SolveLULanesAvx512(A, b, count, m, q0, results, false);
  }
  else if (UseAvx2())
  {
    SolveLUBatchSolutionsAvx2(A, b, count, m, q0, results);
  }
  else
  {
    SolveLUBatchPortable(A, b, count, m, q0, results);
  }
}
