// The plain-loop variant of the LU solve, which only a target without SSE2
// builds into SolveLUPortable, instantiated here so that every target checks it.
#ifndef VELMORA_TEST_SOLVE_LU_LOOPS_H
#define VELMORA_TEST_SOLVE_LU_LOOPS_H

int SolveLULoops(float* A, float* b, int m, float* q0);

#endif
