/*
 * Pairs a named thread with the stop source whose token its body receives.
 */
#include "common/stoppable_thread.hpp"

#include "common/named_thread.hpp"

namespace marplune {

std::expected<StoppableThread, std::string> StoppableThread::start(std::string name,
                                                                   std::function<void(const std::stop_token&)> body) {
  std::stop_source stop;
  auto thread =
      start_named_thread(std::move(name), [body = std::move(body), token = stop.get_token()] { body(token); });
  if (!thread) return std::unexpected(thread.error());
  return StoppableThread(std::move(stop), std::move(*thread));
}

StoppableThread::~StoppableThread() {
  // A moved-from source has no stop state, so this does nothing then.
  stop_.request_stop();
  // Not joinable once moved from.
  if (thread_.joinable()) thread_.join();
}

void StoppableSleeper::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // The predicate never holds, so a spurious wake resumes the wait until the time is up or a stop
  // is requested.
  wake_.wait_for(lock, stop_, duration, [] { return false; });
}

}  // namespace marplune
