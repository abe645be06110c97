// Dense LU solve with partial pivoting, bit for bit reproducible.
//
// Solves A x = b of order m in place: single-precision storage, double-precision
// inner products summed in increasing index order, left-looking elimination
// with row interchanges. A system whose pivot falls below SingularityRatio
// (solver/singularity_ratio.h) times the largest pivot met so far is refused
// as singular.
#ifndef VELMORA_SOLVE_LU_H
#define VELMORA_SOLVE_LU_H

// @param[in,out] A   m by m row-major matrix; left holding the LU factors
// @param[in,out] b   m right-hand side values; left holding the solution
// @param[in]     m   order of the system; m <= 0 touches nothing and returns 0
// @param[out]    q0  work vector of at least m floats
// @return 0 when solved, -1 when refused as singular
int SolveLU(float* A, float* b, int m, float* q0);

// SolveLU on count systems of one order m, each with its own storage:
// results[s] = SolveLU(A[s], b[s], m, q0[s]), every system left with the same
// bits. Faster than one at a time: one small system leaves the core waiting on
// its chains of dependent operations, and several side by side fill those
// waits (four systems to the lanes of a register, up to three registers side
// by side, where the processor has AVX2; eight to a register, up to two, where
// it has AVX-512; elsewhere their back substitutions).
void SolveLUBatch(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results);

// The systems SolveLUBatch solves side by side at most, on any processor; a
// larger count is taken in groups.
constexpr int SolveLUBatchWidth = 16;

// The systems SolveLUBatch solves side by side on this processor, the count a
// caller gathers for the best speed: 16 with AVX-512, else 12.
int SolveLUBatchBestWidth();

// SolveLUBatch for a caller that reads only the results and the solutions:
// results[s] and b[s] as SolveLU(A[s], b[s], m, q0[s]) leaves them, every bit;
// A[s] and q0[s] left holding anything (the system as it came, or its
// factors). A system refused as singular is left exactly as SolveLU leaves it.
// Faster where the systems are solved side by side, their factors not copied
// back.
void SolveLUBatchSolutions(
  float* const* A, float* const* b, int count, int m, float* const* q0, int* results);

// The same solve as a plain transcription of the elimination loops, one row at
// a time. Slow, and not only for tests: SolveLU runs it for orders above 256
// (SolveLUPanelMaxOrder), too large for the panel variants' stack block. The
// tests check the panel variants against it.
int SolveLUReference(float* A, float* b, int m, float* q0);

#endif
