// Four systems of one order solved side by side.
//
// The elimination of one system is a string of short dependent steps: each
// column waits for the pivot of the one before, each row of U for the row
// above it. Four systems carried in the four lanes of a vector of doubles take
// those steps together, each lane doing exactly what SolveLU does to its own
// system, row exchanges included. The results, and everything left in A, b and
// q0, are those of four SolveLU calls.
#ifndef VELMORA_SOLVE_LU_BATCH_H
#define VELMORA_SOLVE_LU_BATCH_H

#include <cstddef>

constexpr int SolveLUBatchWidth = 4;

// The largest order solved side by side; larger systems are solved one by one.
constexpr int SolveLUBatchMaxOrder = 128;

// Doubles of working storage SolveLUBatch needs for systems of order m (none
// for orders it solves one by one).
std::size_t SolveLUBatchScratchSize(int m);

// Solves the four systems A[l] x = b[l] of order m as SolveLU(A[l], b[l], m,
// q0[l]) would, for l = 0..3, and puts the four results in result. The
// arrays of different lanes must not overlap.
// @param[in,out] scratch  SolveLUBatchScratchSize(m) doubles, any content
void SolveLUBatch(float* const A[SolveLUBatchWidth], float* const b[SolveLUBatchWidth], int m,
  float* const q0[SolveLUBatchWidth], double* scratch, int result[SolveLUBatchWidth]);

// The AVX2 variant behind SolveLUBatch, for the tests; call only when
// SolveLUHasAvx2() is true.
void SolveLUBatchAvx2(float* const A[SolveLUBatchWidth], float* const b[SolveLUBatchWidth], int m,
  float* const q0[SolveLUBatchWidth], double* scratch, int result[SolveLUBatchWidth]);

#endif
