// The row loop of FillKernelRows, shared by its instruction-set variants. A
// variant supplies Width and Entries, which computes Width consecutive kernel
// entries of one row, each exactly as
//   dx = x_i - x_j, dy = y_i - y_j, dz = z_i - z_j       (doubles of the floats)
//   r = sqrt((dx * dx + dy * dy) + dz * dz)
//   r < KernelCutoffDistance ? float((1.0 - r) * (1.0 - r)) : 0.0f
// with no operation fused or reordered.
#ifndef VELMORA_ASSEMBLE_KERNEL_ROWS_H
#define VELMORA_ASSEMBLE_KERNEL_ROWS_H

#include <cstddef>

// Two samples this far apart or more (a distance, not its square) are not
// coupled in the matrix; the fitted function's evaluation has a cutoff of its own.
constexpr double KernelCutoffDistance = 100.0;

// Each row's last Entries call may run up to Width - 1 columns past the kernel
// block: it reads the zeros after the coordinates in rows n+1 .. n+3 and
// writes polynomial columns of its own row, which are filled after it. Width
// is at most 4, the columns there are.
template <typename Variant>
void FillKernelRowsWith(float* M, int m)
{
  static_assert(
    Variant::Width >= 1 && Variant::Width <= 4, "a row holds four columns past the kernel block");
  const int n = m - 4;
  const float* x = M + static_cast<std::size_t>(n + 1) * m;
  const float* y = x + m;
  const float* z = y + m;
  for (int i = 0; i < n; ++i)
  {
    float* row = M + static_cast<std::size_t>(i) * m;
    for (int j = 0; j < i; ++j)
    {
      row[j] = M[static_cast<std::size_t>(j) * m + i];
    }
    row[i] = 1.0f;
    const double xi = x[i];
    const double yi = y[i];
    const double zi = z[i];
    for (int j = i + 1; j < n; j += Variant::Width)
    {
      Variant::Entries(x + j, y + j, z + j, xi, yi, zi, row + j);
    }
    row[n] = 1.0f;
    row[n + 1] = x[i];
    row[n + 2] = y[i];
    row[n + 3] = z[i];
  }
}

#endif
