// An owned background thread that its owner stops: destroying the owner asks the body to stop,
// wakes it from a pause taken through a StoppableSleeper, and joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "common/app_error.hpp"
#include "common/clock.hpp"

namespace marplune {

class StoppableThread {
 public:
  // Starts `body` on a thread named `name` (see start_named_thread); the error text is the
  // system's reason the thread could not be created.
  static std::expected<StoppableThread, std::string> start(std::string name,
                                                           std::function<void(const std::stop_token&)> body);

  StoppableThread(StoppableThread&&) = default;
  // Moving onto a running thread would have to stop it first; nothing needs that.
  StoppableThread& operator=(StoppableThread&&) = delete;
  ~StoppableThread();

 private:
  StoppableThread(std::stop_source stop, std::thread thread) : stop_(std::move(stop)), thread_(std::move(thread)) {}

  std::stop_source stop_;
  std::thread thread_;
};

// Pauses that end early once `stop` is requested.
class StoppableSleeper final : public Sleeper {
 public:
  explicit StoppableSleeper(std::stop_token stop) : stop_(std::move(stop)) {}

  void sleep_for(std::chrono::milliseconds duration) override;

 private:
  std::stop_token stop_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
};

}  // namespace marplune
