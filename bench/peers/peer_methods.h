// The smoothers the bench sets side by side. Each runs a number of passes,
// single-threaded, each pass starting from the previous pass's points, and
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

// CGAL::jet_smooth_point_set, Sequential_tag, k neighbours, the library's
// default degrees (fitting 2, Monge 2). Timed: the whole call (it builds its
// own k-d tree).
MethodRun RunCgalJet(const PointList& input, int k, int passes);

// pcl::MovingLeastSquares, polynomial order 2, SIMPLE projection, one thread,
// the k nearest neighbours of every point (the point itself and k others, as
// CGAL counts them). The Gaussian weight's radius is the median distance to
// the k-th neighbour in the input (untimed, fixed for all passes).
// Timed: process(), which builds the k-d tree.
MethodRun RunPclMls(const PointList& input, int k, int passes);

// Radius of the weight RunPclMls uses for k.
double PclWeightRadius(const PointList& input, int k);

// vtkWindowedSincPolyDataFilter: 20 iterations, pass band 0.1, normalised
// coordinates, VTK's defaults otherwise. One pass is one filter update.
MethodRun RunWindowedSinc(vtkPolyData* input, int passes);

// Our smoother through RunSmoothingPasses on the model file, with n local
// points. Seconds per pass come from the wall time of a passes-long run less
// that of a one-pass run, divided by passes - 1 (so reading the file and
// setting up are left out, and each pass's normals and locator counted in);
// the program's own per-pass lines are kept in ReportedSeconds.
struct VelmoraRun
{
  MethodRun Run;
  std::vector<double> ReportedSeconds;
};
VelmoraRun RunVelmora(const std::string& fileName, int n, int passes);

#endif
