#include "solve_lu_columns.h"
#include "solve_lu_paths.h"

namespace
{
// Four doubles in plain loops, which the compiler turns into whatever vectors
// the target has (two SSE2 registers on x86-64).
struct PortableVec
{
  struct Lanes
  {
    double V[PanelWidth];
  };

  static Lanes Zero() { return Lanes{ { 0.0, 0.0, 0.0, 0.0 } }; }

  static Lanes Load(const double* p)
  {
    Lanes x;
    for (int l = 0; l < PanelWidth; ++l)
    {
      x.V[l] = p[l];
    }
    return x;
  }

  static void Store(double* p, const Lanes& x)
  {
    for (int l = 0; l < PanelWidth; ++l)
    {
      p[l] = x.V[l];
    }
  }

  static Lanes Widen(const float* p, int lanes)
  {
    Lanes x = Zero();
    for (int l = 0; l < lanes; ++l)
    {
      x.V[l] = Wide(p[l]);
    }
    return x;
  }

  static Lanes Splat(const float* p)
  {
    const double v = Wide(*p);
    return Lanes{ { v, v, v, v } };
  }

  static Lanes MulAdd(const Lanes& acc, const Lanes& a, const Lanes& b)
  {
    Lanes x;
    for (int l = 0; l < PanelWidth; ++l)
    {
      x.V[l] = acc.V[l] + a.V[l] * b.V[l];
    }
    return x;
  }

  static Lanes Finish(const Lanes& x, const Lanes& acc)
  {
    Lanes y;
    for (int l = 0; l < PanelWidth; ++l)
    {
      y.V[l] = Wide(static_cast<float>(x.V[l] - acc.V[l]));
    }
    return y;
  }
};
}

int SolveLUPortable(float* A, float* b, int m, float* q0)
{
  return SolveLUColumns<PortableVec>(A, b, m, q0);
}
