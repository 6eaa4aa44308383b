// An EventSink that keeps every event it is given, for tests that wait for a background thread's
// events with a bounded wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/event_sink.hpp"

namespace marplune::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;  // compact JSON text
};

class RecordingSink final : public EventSink {
 public:
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // True once at least `count` events have arrived, false when `limit` passed first.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 protected:
  Result<void> deliver(std::string_view name, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::move(payload_json)});
    arrived_.notify_all();
    return {};
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<RecordedEvent> events_;
};

}  // namespace marplune::testing
