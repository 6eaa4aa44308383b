// Bounded waiting for tests that watch real processes: every wait ends, with a failure rather
// than a hang when the awaited state never comes.
#pragma once

#include <chrono>
#include <thread>

namespace marplune::testing {

inline constexpr std::chrono::seconds kPatience{20};

// Polls `condition` until it holds or `limit` has passed; returns its last value.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace marplune::testing
