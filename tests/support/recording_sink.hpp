// Test doubles for the page side: an event sink and a channel that record what reaches them.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/channel.hpp"
#include "common/event_sink.hpp"

namespace marplune::testing {

class RecordingSink final : public EventSink {
 public:
  struct Event {
    std::string name;
    std::string payload;
    bool operator==(const Event&) const = default;
  };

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

 protected:
  Result<void> deliver(std::string_view name, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), std::move(payload)});
    return {};
  }

 private:
  mutable std::mutex mutex_;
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
