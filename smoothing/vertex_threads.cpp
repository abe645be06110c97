#include "smoothing/vertex_threads.h"

#include "smoothing/relocation.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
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
  return RelocationLanesFor(n) * FitSolverBytes(n);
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

namespace
{
// Threads kept for the whole process and lent to one RunOnThreads at a time,
// so that a run's passes and set-up start no threads of their own: each new
// thread would map a stack and touch an allocator arena, and the run's peak
// memory would then depend on how many of them happened to overlap.
class ThreadPool
{
public:
  ~ThreadPool()
  {
    {
      std::lock_guard<std::mutex> lock(this->Mutex);
      this->Stopping = true;
    }
    this->Wake.notify_all();
    // A child forked from the process has none of the threads to join.
    const bool ours = getpid() == this->Owner;
    for (std::thread& thread : this->Threads)
    {
      if (ours)
      {
        thread.join();
      }
      else
      {
        thread.detach();
      }
    }
  }

  // Runs job(1) .. job(threads - 1) on the pool's threads, starting more
  // when it has too few; the numbers whose thread cannot be started are
  // returned, for the caller to run. False when the pool is lent out already
  // (a RunOnThreads within one, or on another thread).
  bool Start(int threads, const std::function<void(int)>& job, std::vector<int>& unstarted)
  {
    std::unique_lock<std::mutex> lock(this->Mutex);
    if (this->Job || (!this->Threads.empty() && getpid() != this->Owner))
    {
      return false;
    }
    this->Owner = getpid();
    while (static_cast<int>(this->Threads.size()) < threads - 1)
    {
      try
      {
        const int number = static_cast<int>(this->Threads.size()) + 1;
        this->Threads.emplace_back([this, number] { this->Serve(number); });
      }
      catch (const std::system_error&)
      {
        break;
      }
    }
    const int lent = std::min(threads - 1, static_cast<int>(this->Threads.size()));
    for (int t = lent + 1; t < threads; ++t)
    {
      unstarted.push_back(t);
    }
    this->Job = &job;
    this->Lent = lent;
    this->Running = lent;
    ++this->Round;
    lock.unlock();
    this->Wake.notify_all();
    return true;
  }

  // Waits for the lent threads to finish the job started last.
  void Finish()
  {
    std::unique_lock<std::mutex> lock(this->Mutex);
    this->Finished.wait(lock, [this] { return this->Running == 0; });
    this->Job = nullptr;
  }

private:
  void Serve(int number)
  {
    // SIGINT, SIGTERM and SIGHUP are the calling thread's to take: a kept
    // thread that took one would pass by the calling thread holding them back
    // while it makes and cleans up a temporary file.
    sigset_t termination;
    sigemptyset(&termination);
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
      sigaddset(&termination, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    long seen = 0;
    std::unique_lock<std::mutex> lock(this->Mutex);
    for (;;)
    {
      this->Wake.wait(lock, [&] { return this->Stopping || this->Round != seen; });
      if (this->Stopping)
      {
        return;
      }
      seen = this->Round;
      if (number > this->Lent)
      {
        continue;
      }
      const std::function<void(int)>& job = *this->Job;
      lock.unlock();
      job(number);
      lock.lock();
      if (--this->Running == 0)
      {
        this->Finished.notify_all();
      }
    }
  }

  std::mutex Mutex;
  std::condition_variable Wake;
  std::condition_variable Finished;
  std::vector<std::thread> Threads;
  const std::function<void(int)>* Job = nullptr;
  int Lent = 0;
  int Running = 0;
  long Round = 0;
  bool Stopping = false;
  pid_t Owner = 0;
};

ThreadPool& Pool()
{
  static ThreadPool pool;
  return pool;
}
}

void RunOnThreads(int threads, const std::function<void(int thread)>& work)
{
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(std::max(threads, 1)));
  const std::function<void(int)> guarded = [&](int t)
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
  std::vector<int> unstarted;
  std::vector<std::thread> others;
  const bool pooled = threads > 1 && Pool().Start(threads, guarded, unstarted);
  if (!pooled)
  {
    // A thread that cannot be started leaves its work to the calling thread.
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
  }
  guarded(0);
  for (int t : unstarted)
  {
    guarded(t);
  }
  if (pooled)
  {
    Pool().Finish();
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

int SliceCount(vtkIdType count, int threads, vtkIdType minimum)
{
  return static_cast<int>(
    std::max<vtkIdType>(1, std::min<vtkIdType>(threads, count / std::max<vtkIdType>(1, minimum))));
}

void RunInSlices(vtkIdType count, int threads,
  const std::function<void(vtkIdType begin, vtkIdType end)>& work, vtkIdType minimum)
{
  const vtkIdType slices = SliceCount(count, threads, minimum);
  if (slices == 1)
  {
    work(0, count);
    return;
  }
  RunOnThreads(
    static_cast<int>(slices), [&](int t) { work(count * t / slices, count * (t + 1) / slices); });
}
