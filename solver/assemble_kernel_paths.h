// The instruction-set variants of FillKernelRows, for its dispatch and for
// the tests that check every variant the machine can run against a plain
// transcription of the assembly.
#ifndef VELMORA_ASSEMBLE_KERNEL_PATHS_H
#define VELMORA_ASSEMBLE_KERNEL_PATHS_H

// Runs anywhere: two pairs at a time with SSE2, one at a time elsewhere.
void FillKernelRowsPortable(float* M, int m);

// Four pairs at a time. Call only when FillKernelRowsHasAvx2() is true.
void FillKernelRowsAvx2(float* M, int m);

// Whether this build carries the AVX2 variant and this processor can run it.
bool FillKernelRowsHasAvx2();

#endif
