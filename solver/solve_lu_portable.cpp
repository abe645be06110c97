#include "solve_lu_columns.h"
#include "solve_lu_paths.h"

namespace
{
struct PortableKernel
{
  static constexpr int WideRows = 8;

  template <int Rows>
  static void Accumulate(const float* row, std::size_t stride, const float* q, int count, double* s)
  {
    AccumulatePairs<Rows>(row, stride, q, count, s);
  }
};
}

int SolveLUPortable(float* A, float* b, int m, float* q0)
{
  return SolveLUColumns<PortableKernel>(A, b, m, q0);
}
