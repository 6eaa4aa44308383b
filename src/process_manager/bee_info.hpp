// The listing record of one bee, as the registry hands it out (always a copy).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_fwd.hpp"

namespace marplune::process_manager {

enum class BeeStatus { Running, Stopped, Crashed };

std::string_view status_text(BeeStatus status);

struct BeeInfo {
  std::string id;
  std::string name;
  std::string command;
  std::optional<std::string> working_dir;
  BeeStatus status = BeeStatus::Running;
  std::optional<std::int32_t> exit_code;
  std::optional<std::uint32_t> pid;
  std::optional<std::string> group;
  // When the registry began starting the bee, so before anything its processes wrote. Not in the
  // listing record: the page's listing adds it, so a page that loads later shows the real uptime,
  // and the token watcher tells the bee's own session writes by it.
  std::optional<std::chrono::system_clock::time_point> started_at;

  bool operator==(const BeeInfo&) const = default;
};

// Keys in declared order: id, name, command, workingDir, status, exitCode, pid, group.
OrderedJson to_ordered_json(const BeeInfo& info);
// The same members as a generic value (sorted keys), for the queen's tool results.
Json to_json_value(const BeeInfo& info);

}  // namespace marplune::process_manager
