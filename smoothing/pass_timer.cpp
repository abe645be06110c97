/*
 * Measures elapsed time in whole milliseconds on a steady clock; both functions share one start
 * tick, so StartPassTimer must run before PassTimerSeconds, and a new start replaces the old.
 */
#include "smoothing/pass_timer.h"

#include <chrono>
#include <cstdint>

namespace
{
std::int64_t StartTick = 0;

std::int64_t MillisecondTick()
{
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}
}

void StartPassTimer()
{
  StartTick = MillisecondTick();
}

float PassTimerSeconds()
{
  const std::int32_t elapsed = static_cast<std::int32_t>(MillisecondTick() - StartTick);
  return static_cast<float>(static_cast<double>(elapsed) * static_cast<double>(0.001f));
}
