// The smoothers the bench sets side by side. Each runs a number of passes on
// a given number of threads (its own parallel mode when more than one), each
// pass starting from the previous pass's points, and
// hands back the time of every pass and the points after the first and the
// last pass (vertex i stays vertex i).
#ifndef VELMORA_PEER_METHODS_H
#define VELMORA_PEER_METHODS_H

#include "peer_points.h"

#include <string>
#include <vector>

struct MethodRun
{
  std::vector<double> PassSeconds;
  PointList AfterFirst;
  PointList AfterLast;
};

// CGAL::jet_smooth_point_set, k neighbours, the library's default degrees
// (fitting 2, Monge 2): Sequential_tag on one thread, else Parallel_tag on TBB
// limited to threads. Timed: the whole call (it builds its own k-d tree).
MethodRun RunCgalJet(const PointList& input, int k, int passes, int threads);

// pcl::MovingLeastSquares, polynomial order 2, SIMPLE projection,
// setNumberOfThreads(threads) (OpenMP), the k nearest neighbours of every point (the point itself
// and k others, as CGAL counts them). The Gaussian weight's radius is the median distance to the
// k-th neighbour in the input (untimed, fixed for all passes). Timed: process(), which builds the
// k-d tree.
MethodRun RunPclMls(const PointList& input, int k, int passes, int threads);

// Radius of the weight RunPclMls uses for k.
double PclWeightRadius(const PointList& input, int k);

// vtkWindowedSincPolyDataFilter: 20 iterations, pass band 0.1, normalised
// coordinates, VTK's defaults otherwise. One pass is one filter update.
MethodRun RunWindowedSinc(vtkPolyData* input, int passes);

// Our smoother through RunSmoothingPasses on the model file, with n local
// points on threads threads: a one-pass run (for the points after one pass)
// and a passes-long run. A pass's time is the whole pass, normals and search
// included: the wall time of the passes-long run less that of the one-pass
// run, over passes - 1. So reading the file and setting up are not counted,
// every pass's own work is. UntimedSecondsPerPass is the part of it outside
// the printed pass times.
// \throw RunError when the model or n is refused, const char* when the solver
// cannot be set up
struct VelmoraRun
{
  MethodRun Run; // all 1 + passes pass times
  std::vector<double> ReportedSeconds;
  double UntimedSecondsPerPass = 0.0;
};
VelmoraRun RunVelmora(const std::string& fileName, int n, int passes, int threads);

#endif
