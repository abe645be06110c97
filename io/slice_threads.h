// Work over a range cut into consecutive slices, each on a thread of its own,
// for the readers and writers of model files (the passes' kept threads lie in
// a layer above them). Small ranges stay on the calling thread: a thread
// costs more to start than a few tens of thousands of items cost to copy.
#ifndef VELMORA_SLICE_THREADS_H
#define VELMORA_SLICE_THREADS_H

#include <cstdint>
#include <functional>

// Runs work(0) .. work(slices - 1) at once, work(0) on the calling thread and
// each other on a thread of its own; one whose thread cannot be started runs
// on the calling thread after work(0). Returns when every one has ended.
// work must not throw.
void RunSlices(int slices, const std::function<void(int slice)>& work);

// Runs work(begin, end) over [0, count) in up to threads consecutive slices
// at once (RunSlices), none of fewer than 65536 items.
void ForSlices(
  std::int64_t count, int threads, const std::function<void(std::int64_t, std::int64_t)>& work);

#endif
