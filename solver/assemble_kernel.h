// The kernel block of the interpolation system: the one part of the assembly
// whose cost grows with the square of the sample count (one square root per
// pair of samples).
#ifndef VELMORA_ASSEMBLE_KERNEL_H
#define VELMORA_ASSEMBLE_KERNEL_H

// Fills rows 0 .. n-1 of the row-major m x m matrix M (n = m - 4): the kernel
// entries (1 - r)^2 for distances r below KernelCutoffDistance, 100 (0 from
// there on, and for a NaN distance), 1 on the diagonal, the lower triangle a
// copy of the upper one, then the columns 1, x_k, y_k, z_k.
// @param[in,out] M  on entry rows n .. m-1 are complete: rows n+1, n+2 and n+3
//                   hold the samples' x, y and z in their first n columns and
//                   zeros after; those rows are only read
// @param[in] m      order of the system, at least 4
void FillKernelRows(float* M, int m);

#endif
