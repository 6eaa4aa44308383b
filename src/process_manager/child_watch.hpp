// The exit watcher of one bee, "child-watch-<id>": waits for the process to end without reaping
// it, records the end in the bee's record (if the record is still that spawn's), reaps, announces
// "bee:status:<id>" and, after a crash and a pause, "bee:auto-restart:<id>" when the same crashed
// record is still there. The core itself never restarts a bee.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "platform/pty.hpp"
#include "process_manager/managed_bee.hpp"
#include "project/bee_config.hpp"

namespace marplune::process_manager {

struct ChildWatch {
  std::shared_ptr<BeeTable> table;
  std::string bee_id;
  std::string name;
  project::BeeConfig config;
  std::uint64_t serial = 0;
  std::shared_ptr<platform::Child> child;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<Sleeper> sleeper;
};

// Starts the detached watcher; the error is the system's reason the thread could not start.
std::expected<void, std::string> start_child_watch(ChildWatch watch);

void child_watch_thread(ChildWatch& watch);

// Payloads, members sorted as generic values are.
Json bee_status_payload(const std::string& bee_id, BeeStatus status, std::optional<std::int32_t> exit_code);
Json auto_restart_payload(const std::string& bee_id, const std::string& name, const project::BeeConfig& config);

}  // namespace marplune::process_manager
