// Test doubles for the page side: an event sink and a channel that record what reaches them, with
// waits for events that background threads emit, bounded against a hang unless given a limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/channel.hpp"
#include "common/event_sink.hpp"
#include "common/json.hpp"
#include "support/wait.hpp"

namespace marplune::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;  // compact JSON text
  bool operator==(const RecordedEvent&) const = default;
  // The payload parsed, its members sorted by key whatever order they were emitted in.
  Json json() const { return Json::parse(payload); }
};

class RecordingSink final : public EventSink {
 public:
  using Event = RecordedEvent;

  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> named(const std::string& name) const {
    std::vector<Event> result;
    for (auto& event : events()) {
      if (event.name == name) result.push_back(event);
    }
    return result;
  }
  // True once at least `count` events have arrived, false when `limit` passed first.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = kHangLimit) const {
    return wait_until([count](const std::vector<Event>& events) { return events.size() >= count; }, limit);
  }
  // True once `done(events)` holds, false when `limit` passed first.
  template <typename Predicate>
  bool wait_until(Predicate done, std::chrono::milliseconds limit = kHangLimit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return done(std::as_const(events_)); });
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
  std::vector<Event> events_;
};

class RecordingChannel final : public Channel {
 public:
  explicit RecordingChannel(bool fails = false) : fails_(fails) {}

  Result<void> send(std::span<const std::uint8_t> chunk) override {
    std::lock_guard lock(mutex_);
    ++sends_;
    if (fails_) return fail(AppError::io(std::make_error_code(std::errc::broken_pipe)));
    received_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return {};
  }
  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int sends() const {
    std::lock_guard lock(mutex_);
    return sends_;
  }

 private:
  bool fails_;
  mutable std::mutex mutex_;
  std::string received_;
  int sends_ = 0;
};

}  // namespace marplune::testing
