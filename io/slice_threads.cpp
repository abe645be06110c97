#include "io/slice_threads.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// The fewest items worth a thread of their own.
constexpr std::int64_t SliceItems = 1 << 16;
}

void RunSlices(int slices, const std::function<void(int slice)>& work)
{
  std::vector<std::thread> helpers;
  int started = 1;
  try
  {
    for (; started < slices; ++started)
    {
      helpers.emplace_back(work, started);
    }
  }
  catch (const std::system_error&)
  {
  }
  work(0);
  for (int s = started; s < slices; ++s)
  {
    work(s);
  }
  for (std::thread& helper : helpers)
  {
    helper.join();
  }
}

void ForSlices(
  std::int64_t count, int threads, const std::function<void(std::int64_t, std::int64_t)>& work)
{
  const std::int64_t slices =
    std::max<std::int64_t>(1, std::min<std::int64_t>(std::max(1, threads), count / SliceItems));
  RunSlices(
    static_cast<int>(slices), [&](int s) { work(count * s / slices, count * (s + 1) / slices); });
}
