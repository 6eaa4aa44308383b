// Stand-ins for the token watcher's neighbours: a registry that lists what a test puts in it and
// a sink that keeps every event. Both are safe to use from the watcher thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/event_sink.hpp"
#include "process_manager/bee_operations.hpp"
#include "support/listed_bees.hpp"

namespace marplune::token_watcher::testing {

using FakeRegistry = marplune::testing::ListedBees;

inline process_manager::BeeInfo running_bee(std::string id, std::string command,
                                            std::optional<std::string> working_dir) {
  process_manager::BeeInfo bee;
  bee.id = std::move(id);
  bee.name = bee.id;
  bee.command = std::move(command);
  bee.working_dir = std::move(working_dir);
  bee.status = process_manager::BeeStatus::Running;
  return bee;
}

struct SentEvent {
  std::string name;
  std::string payload;
};

class RecordingSink final : public EventSink {
 public:
  std::vector<SentEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits until `done(events)` holds, at most `limit`; true when it did.
  template <typename Predicate>
  bool wait_until(Predicate done, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return done(events_); });
  }

 protected:
  Result<void> deliver(std::string_view name, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::move(payload_json)});
    }
    arrived_.notify_all();
    return {};
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<SentEvent> events_;
};

inline void append_to(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// ext4 and tmpfs stamp birth times from a coarse clock; waiting a few of its ticks before
// creating a file makes it measurably newer than the files made before it.
inline void create_after_tick(const std::filesystem::path& file, const std::string& bytes) {
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  append_to(file, bytes);
}

}  // namespace marplune::token_watcher::testing
