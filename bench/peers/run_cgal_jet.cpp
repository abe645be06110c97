/*
 * Times CGAL's jet smoothing pass by pass on one vector of points. The library call overwrites
 * that vector, so the next pass picks up where the last one ended. Conversions to and from
 * PointList stay outside the timed span.
 */
#include "peer_methods.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/jet_smooth_point_set.h>

#include <tbb/global_control.h>

#include <chrono>

namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;

PointList ToPointList(const std::vector<Point>& points)
{
  PointList list(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    list[i] = { points[i].x(), points[i].y(), points[i].z() };
  }
  return list;
}
}

MethodRun RunCgalJet(const PointList& input, int k, int passes, int threads)
{
  // The cap holds only while this object lives, so it has to stay in scope for the whole loop.
  tbb::global_control limit(
    tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  std::vector<Point> points;
  points.reserve(input.size());
  for (const auto& p : input)
  {
    points.emplace_back(p[0], p[1], p[2]);
  }

  MethodRun run;
  for (int pass = 1; pass <= passes; ++pass)
  {
    const auto start = std::chrono::steady_clock::now();
    if (threads > 1)
    {
      CGAL::jet_smooth_point_set<CGAL::Parallel_tag>(points, static_cast<unsigned int>(k));
    }
    else
    {
      CGAL::jet_smooth_point_set<CGAL::Sequential_tag>(points, static_cast<unsigned int>(k));
    }
    const auto stop = std::chrono::steady_clock::now();
    run.PassSeconds.push_back(std::chrono::duration<double>(stop - start).count());
    if (pass == 1)
    {
      // Copied now, because the next pass overwrites the points in place.
      run.AfterFirst = ToPointList(points);
    }
  }
  run.AfterLast = ToPointList(points);
  return run;
}
