// The Vec of SolveLUColumns in plain loops of four doubles: the portable
// variant on a target without SSE2. A test instantiates it on every target,
// so it is compiled and checked where the SSE2 variant runs in its place.
#ifndef VELMORA_SOLVE_LU_LOOP_VEC_H
#define VELMORA_SOLVE_LU_LOOP_VEC_H

namespace
{
struct LoopVec
{
  static constexpr int Width = 4;
  using Half = LoopVec;

  struct Lanes
  {
    double V[Width];
  };

  static Lanes Zero() { return Lanes{ { 0.0, 0.0, 0.0, 0.0 } }; }

  static Lanes Load(const double* p)
  {
    Lanes x;
    for (int l = 0; l < Width; ++l)
    {
      x.V[l] = p[l];
    }
    return x;
  }

  static void Store(double* p, const Lanes& x)
  {
    for (int l = 0; l < Width; ++l)
    {
      p[l] = x.V[l];
    }
  }

  static Lanes Widen(const float* p, int lanes)
  {
    Lanes x = Zero();
    for (int l = 0; l < lanes; ++l)
    {
      x.V[l] = static_cast<double>(p[l]);
    }
    return x;
  }

  static Lanes Splat(const float* p)
  {
    const double v = static_cast<double>(*p);
    return Lanes{ { v, v, v, v } };
  }

  static Lanes MulAdd(const Lanes& acc, const Lanes& a, const Lanes& b)
  {
    Lanes x;
    for (int l = 0; l < Width; ++l)
    {
      x.V[l] = acc.V[l] + a.V[l] * b.V[l];
    }
    return x;
  }

  static void Splat4(const float* p, Lanes* out)
  {
    for (int l = 0; l < 4; ++l)
    {
      out[l] = Splat(p + l);
    }
  }

  static double MulAddOne(double acc, double a, double b) { return acc + a * b; }

  static Lanes Finish(const Lanes& x, const Lanes& acc)
  {
    Lanes y;
    for (int l = 0; l < Width; ++l)
    {
      y.V[l] = static_cast<double>(static_cast<float>(x.V[l] - acc.V[l]));
    }
    return y;
  }
};
}

#endif
