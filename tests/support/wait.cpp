/*
 * Polls a condition on the calling thread, testing it before each look at the deadline, so it is
 * tried at least once.
 */
#include "support/wait.hpp"

#include <thread>

namespace marplune::testing {

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace marplune::testing
