/*
 * Hands four systems to the AVX2 variant, or solves them in turn with SolveLU where the processor
 * lacks it.
 */
#include "solve_lu_batch.h"

#include "solve_lu.h"
#include "solve_lu_paths.h"

std::size_t SolveLUBatchScratchSize(int m)
{
  if (m <= 0 || m > SolveLUBatchMaxOrder)
  {
    // Both paths solve these orders through SolveLU, which is given no scratch.
    return 0;
  }
  // The interleaved matrices, and room to start them on a 32-byte boundary.
  return static_cast<std::size_t>(m) * m * SolveLUBatchWidth + 4;
}

void SolveLUBatch(float* const A[SolveLUBatchWidth], float* const b[SolveLUBatchWidth], int m,
  float* const q0[SolveLUBatchWidth], double* scratch, int result[SolveLUBatchWidth])
{
  if (SolveLUHasAvx2())
  {
    SolveLUBatchAvx2(A, b, m, q0, scratch, result);
    return;
  }
  for (int l = 0; l < SolveLUBatchWidth; ++l)
  {
    result[l] = SolveLU(A[l], b[l], m, q0[l]);
  }
}
