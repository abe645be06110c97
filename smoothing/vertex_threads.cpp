#include "smoothing/vertex_threads.h"

#include "smoothing/relocation.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// Vertices handed to a thread at a time; a run has no more threads than blocks.
constexpr vtkIdType BlockVertices = 64;

// Bytes of one thread's solvers for n local points, one a vertex it relocates
// at a time: the system buffer, the coefficients and the work vector, as floats.
double SolverBytes(int n)
{
  const double m = static_cast<double>(n) + 16.0;
  return RelocationLanesFor(n) * 4.0 * (2.0 * m * (m + 1.0) + 2.0 * m);
}

double MemoryBytes()
{
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize)
                                   : 0.0;
}
}

int AvailableCores()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
  {
    return std::max(1, CPU_COUNT(&set));
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int ThreadsForRun(int requested, vtkIdType vertices, int n)
{
  double threads = requested > 0 ? requested : AvailableCores();
  threads = std::min(threads, std::ceil(static_cast<double>(vertices) / BlockVertices));
  const double memory = MemoryBytes();
  if (memory > 0.0)
  {
    threads = std::min(threads, std::floor(memory / 4.0 / SolverBytes(n)));
  }
  return std::max(1, static_cast<int>(threads));
}

void RunOnThreads(int threads, const std::function<void(int thread)>& work)
{
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(std::max(threads, 1)));
  auto guarded = [&](int t)
  {
    try
    {
      work(t);
    }
    catch (...)
    {
      failures[t] = std::current_exception();
    }
  };
  // A thread that cannot be started leaves its work to the calling thread.
  std::vector<std::thread> others;
  std::vector<int> unstarted;
  others.reserve(failures.size());
  for (int t = 1; t < threads; ++t)
  {
    try
    {
      others.emplace_back(guarded, t);
    }
    catch (const std::system_error&)
    {
      unstarted.push_back(t);
    }
  }
  guarded(0);
  for (int t : unstarted)
  {
    guarded(t);
  }
  for (std::thread& other : others)
  {
    other.join();
  }
  for (const std::exception_ptr& failure : failures)
  {
    if (failure)
    {
      std::rethrow_exception(failure);
    }
  }
}
