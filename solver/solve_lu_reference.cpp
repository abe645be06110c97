/*
 * Solves the system in place by LU factorization with partial pivoting, one column at a time, then
 * by forward and back substitution in b. Sums gather in double in increasing k and are rounded to
 * float when stored, so reordering terms can change result bits. A refusal returns -1 with A and b
 * possibly already altered.
 */
#include "solver/solve_lu.h"

#include "solver/singularity_ratio.h"

#include <cmath>

int SolveLUReference(float* A, float* b, int m, float* q0)
{
  if (m <= 0)
  {
    return 0;
  }
  const float epsilon = SingularityRatio;
  float d = 0.0f;

  for (int j = 0; j < m; ++j)
  {
    // Bring column j up to date with all earlier columns.
    if (j > 0)
    {
      for (int k = 0; k < m; ++k)
      {
        q0[k] = A[k * m + j];
      }
      for (int i = 1; i < m; ++i)
      {
        // Row i takes min(i, j) terms: for column 2, row 1 takes one and row 4 two. Rows must go
        // downwards, since each reads q0 entries already final.
        const int t = i < j ? i : j;
        double s = 0.0;
        for (int k = 0; k < t; ++k)
        {
          s += static_cast<double>(A[i * m + k]) * static_cast<double>(q0[k]);
        }
        q0[i] = static_cast<float>(static_cast<double>(q0[i]) - s);
      }
      for (int k = 0; k < m; ++k)
      {
        A[k * m + j] = q0[k];
      }
    }

    // Pivot search: only a strictly larger magnitude moves the choice.
    int p = j;
    float h = std::fabs(A[j * m + j]);
    for (int r = j + 1; r < m; ++r)
    {
      const float a = std::fabs(A[r * m + j]);
      if (a > h)
      {
        p = r;
        h = a;
      }
    }
    if (!(d > h))
    {
      d = h;
    }
    // The negated test also refuses a NaN pivot, which fails every ordered comparison.
    if (!(static_cast<double>(h) >= static_cast<double>(d) * static_cast<double>(epsilon)))
    {
      return -1;
    }

    if (p != j)
    {
      const float bj = b[j];
      b[j] = b[p];
      b[p] = bj;
      // Whole rows move, earlier multipliers included, which keeps them matched to the exchanged
      // b.
      for (int k = 0; k < m; ++k)
      {
        const float a = A[j * m + k];
        A[j * m + k] = A[p * m + k];
        A[p * m + k] = a;
      }
    }

    const float r = static_cast<float>(1.0 / static_cast<double>(A[j * m + j]));
    for (int i = j + 1; i < m; ++i)
    {
      A[i * m + j] = static_cast<float>(static_cast<double>(r) * static_cast<double>(A[i * m + j]));
    }
  }

  for (int i = 1; i < m; ++i)
  {
    double s = 0.0;
    for (int k = 0; k < i; ++k)
    {
      s += static_cast<double>(A[i * m + k]) * static_cast<double>(b[k]);
    }
    b[i] = static_cast<float>(static_cast<double>(b[i]) - s);
  }

  for (int i = m - 1; i >= 0; --i)
  {
    double s = 0.0;
    for (int k = i + 1; k < m; ++k)
    {
      s += static_cast<double>(A[i * m + k]) * static_cast<double>(b[k]);
    }
    b[i] = static_cast<float>((static_cast<double>(b[i]) - s) / static_cast<double>(A[i * m + i]));
  }
  return 0;
}
