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

namespace marplune::token_watcher::testing {

class FakeRegistry final : public process_manager::BeeOperations {
 public:
  void set_bees(std::vector<process_manager::BeeInfo> bees) {
    std::lock_guard lock(mutex_);
    bees_ = std::move(bees);
  }

  std::vector<process_manager::BeeInfo> list() const override {
    std::lock_guard lock(mutex_);
    return bees_;
  }
  std::unordered_map<std::string, std::uint32_t> running_pids() const override { return {}; }
  Result<process_manager::BeeInfo> get_info(const std::string& bee_id) const override {
    return fail(AppError::process_not_found(bee_id));
  }
  Result<std::string> read_output(const std::string& bee_id, std::optional<std::size_t>) const override {
    return fail(AppError::process_not_found(bee_id));
  }
  Result<void> write(const std::string& bee_id, std::string_view) override {
    return fail(AppError::process_not_found(bee_id));
  }
  Result<process_manager::BeeInfo> spawn_without_channel(const std::string& bee_id, const std::string&,
                                                         const project::BeeConfig&) override {
    return fail(AppError::process_not_found(bee_id));
  }
  void remove_and_kill(const std::string&) override {}

 private:
  mutable std::mutex mutex_;
  std::vector<process_manager::BeeInfo> bees_;
};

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
