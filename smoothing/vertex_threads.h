// The threads a run of passes spreads its vertices over, and running work on
// them with any failure handed back to the calling thread.
#ifndef VELMORA_VERTEX_THREADS_H
#define VELMORA_VERTEX_THREADS_H

#include "vtkType.h"

#include <functional>

// The threads the process may run on: the CPUs of its affinity mask.
int AvailableCores();

// The threads for a run: requested (0 for AvailableCores()), no more than one
// per block of vertices, and no more than a quarter of the machine's memory
// holds the threads' solvers for n local points. At least 1.
int ThreadsForRun(int requested, vtkIdType vertices, int n);

// Runs work(0) .. work(threads - 1) at once, work(0) on the calling thread
// (with the work of any thread that cannot be started after it), and returns
// when all have ended. When any threw, the exception of the
// lowest-numbered one that did is rethrown here. The other threads are kept
// from call to call for the life of the process, and lent to one call at a
// time; a call made while they are lent (within another, or on another
// thread) starts threads of its own.
void RunOnThreads(int threads, const std::function<void(int thread)>& work);

// How many consecutive slices of count items RunInSlices cuts: no more than
// threads, each of at least minimum items, and at least one. Work that keeps
// a result per slice runs that many on RunOnThreads, slice t being items
// [count * t / slices, count * (t + 1) / slices).
int SliceCount(vtkIdType count, int threads, vtkIdType minimum = 16384);

// Runs work(begin, end) over [0, count) cut into consecutive slices of at
// least minimum items, no more slices than threads, each on a thread of its
// own (as RunOnThreads); one slice, on the calling thread, when count is
// smaller. For the set-up around the vertex loop, whose results never depend
// on how the items are cut.
void RunInSlices(vtkIdType count, int threads,
  const std::function<void(vtkIdType begin, vtkIdType end)>& work, vtkIdType minimum = 16384);

#endif
