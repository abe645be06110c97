// The instruction-set variants of SolveLU, for the dispatch in SolveLU and for
// the tests that check every variant the machine can run against the reference.
#ifndef VELMORA_SOLVE_LU_PATHS_H
#define VELMORA_SOLVE_LU_PATHS_H

// The largest order the variants solve in panels; above it their accumulators
// would outgrow the block they keep on the stack, and they hand the system to
// SolveLUReference.
constexpr int SolveLUPanelMaxOrder = 256;

// Runs anywhere: SSE2 where the target has it, plain loops of doubles elsewhere.
int SolveLUPortable(float* A, float* b, int m, float* q0);

// Panels of eight columns, four to an AVX2 register. Call only when
// SolveLUHasAvx2() is true.
int SolveLUAvx2(float* A, float* b, int m, float* q0);

// SolveLUBatch by each variant.
void SolveLUBatchPortable(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results);
void SolveLUBatchAvx2(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results);
void SolveLUBatchSolutionsAvx2(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results);

// The largest order the lanes variants take: their block on the stack holds
// up to twelve systems of this order (AVX2) or sixteen (AVX-512).
constexpr int SolveLULanesMaxOrder = 64;

// SolveLUBatch with four systems to a register, one to each lane, up to
// three registers at once, for orders 1 to SolveLULanesMaxOrder. Without
// factors, SolveLUBatchSolutions: a solved system's A and q0 are left as they
// came. Call only when SolveLUHasAvx2() is true.
void SolveLULanesAvx2(float* const* A, float* const* b, int count, int m, float* const* q0,
  int* results, bool factors = true);

// SolveLULanesAvx2 with eight systems to an AVX-512 register, up to two
// registers at once: the same bits. Call only when SolveLUHasAvx512() is
// true.
void SolveLULanesAvx512(float* const* A, float* const* b, int count, int m, float* const* q0,
  int* results, bool factors = true);

// Whether this build carries the AVX-512 variant and this processor can run
// it (AVX-512F; the processor then has AVX2 and FMA too).
bool SolveLUHasAvx512();

// Whether this build carries the AVX2 variant and this processor can run it
// (AVX2 and FMA).
bool SolveLUHasAvx2();

#endif
