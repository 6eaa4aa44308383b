/*
 * Implements the real wall clock and sleep. Wall time can jump when the system's time is changed,
 * unlike now().
 */
#include "common/clock.hpp"

#include <thread>

namespace marplune {

std::int64_t SystemClock::wall_millis() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void ThreadSleeper::sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace marplune
