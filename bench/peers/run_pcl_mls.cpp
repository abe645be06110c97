/*
 * Times PCL's moving least squares with a fixed neighbour count in place of its radius search. The
 * weight radius is worked out once from the input. Each pass then turns the current points into a
 * float cloud, sets up a new smoother, times process() alone and writes the fitted points back by
 * index, so the double list carries the state from pass to pass.
 */
#include "peer_methods.h"

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/mls.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace
{
using Cloud = pcl::PointCloud<pcl::PointXYZ>;

// MovingLeastSquares gathers its neighbours within a radius; this one gathers
// a fixed count of nearest neighbours, so that it compares with the others at
// the same k.
class NearestMovingLeastSquares : public pcl::MovingLeastSquares<pcl::PointXYZ, pcl::PointXYZ>
{
public:
  // Call after setSearchMethod.
  void UseNearest(int count)
  {
    // Replaces the radius search that setSearchMethod installs in this same member, hence the
    // order of calls. The radius argument is ignored, and the captured this ties the search to
    // this very object.
    this->search_method_ = [this, count](pcl::index_t index, double, pcl::Indices& indices,
                             std::vector<float>& squaredDistances)
    { return this->tree_->nearestKSearch(index, count, indices, squaredDistances); };
  }
};

Cloud::Ptr ToCloud(const PointList& points)
{
  Cloud::Ptr cloud(new Cloud);
  cloud->resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    (*cloud)[i] = pcl::PointXYZ(static_cast<float>(points[i][0]), static_cast<float>(points[i][1]),
      static_cast<float>(points[i][2]));
  }
  return cloud;
}

// Points the fit leaves out (fewer than three neighbours) stay where they were.
void CopyResult(const Cloud& result, const pcl::PointIndices& fromInput, PointList& points)
{
  // Without one source index per result point, the loop below could not tell which vertex a result
  // belongs to.
  if (result.size() != fromInput.indices.size())
  {
    throw std::runtime_error("PCL MLS gave points that cannot be matched to the input");
  }
  // With indices {0, 2}, result 1 goes to vertex 2 and vertex 1 keeps its old position.
  for (std::size_t i = 0; i < result.size(); ++i)
  {
    points[static_cast<std::size_t>(fromInput.indices[i])] = { result[i].x, result[i].y,
      result[i].z };
  }
}
}

double PclWeightRadius(const PointList& input, int k)
{
  Cloud::Ptr cloud = ToCloud(input);
  pcl::search::KdTree<pcl::PointXYZ> tree(false);
  tree.setInputCloud(cloud);
  std::vector<float> farthest(input.size());
  pcl::Indices indices;
  std::vector<float> squaredDistances;
  for (std::size_t i = 0; i < input.size(); ++i)
  {
    // One more than k, because the query point belongs to the cloud and is found as its own
    // neighbour at distance 0.
    tree.nearestKSearch(static_cast<pcl::index_t>(i), k + 1, indices, squaredDistances);
    farthest[i] = squaredDistances.back();
  }
  // Squared distances sort like distances, so one root at the end is enough. For an even count
  // this takes the upper middle: {1, 4, 9, 16} picks 9, a radius of 3. The input must not be
  // empty.
  std::nth_element(farthest.begin(), farthest.begin() + farthest.size() / 2, farthest.end());
  return std::sqrt(static_cast<double>(farthest[farthest.size() / 2]));
}

MethodRun RunPclMls(const PointList& input, int k, int passes, int threads)
{
  const double radius = PclWeightRadius(input, k);
  PointList points = input;
  MethodRun run;
  for (int pass = 1; pass <= passes; ++pass)
  {
    Cloud::Ptr cloud = ToCloud(points);
    Cloud result;
    NearestMovingLeastSquares mls;
    mls.setInputCloud(cloud);
    mls.setSearchMethod(
      pcl::search::KdTree<pcl::PointXYZ>::Ptr(new pcl::search::KdTree<pcl::PointXYZ>(false)));
    mls.UseNearest(k + 1);
    // The search set above ignores this radius; it still sets the Gaussian weight.
    mls.setSearchRadius(radius);
    mls.setPolynomialOrder(2);
    mls.setProjectionMethod(pcl::MLSResult::SIMPLE);
    mls.setComputeNormals(false);
    mls.setNumberOfThreads(static_cast<unsigned int>(threads));

    const auto start = std::chrono::steady_clock::now();
    mls.process(result);
    const auto stop = std::chrono::steady_clock::now();
    run.PassSeconds.push_back(std::chrono::duration<double>(stop - start).count());

    CopyResult(result, *mls.getCorrespondingIndices(), points);
    if (pass == 1)
    {
      run.AfterFirst = points;
    }
  }
  run.AfterLast = points;
  return run;
}
