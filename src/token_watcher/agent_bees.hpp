// Which bees the token watcher follows: those whose command names an agent it knows, while they
// run and once more when they have stopped, for what their tool wrote as it ended.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_manager/bee_info.hpp"
#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

struct AgentBee {
  std::string bee_id;
  std::optional<std::string> working_dir;
  AgentKind kind;
  std::string command;
  bool running = true;
  std::optional<std::chrono::system_clock::time_point> started_at = {};

  bool operator==(const AgentBee&) const = default;
};

// The kind named by the command, ignoring letter case: "claude", then "codex", then "gemini" is
// looked for anywhere in it, and the first name found in that order decides.
std::optional<AgentKind> agent_kind_of_command(std::string_view command);

// The bees of `bees` whose command names an agent, running or not, in listing order.
std::vector<AgentBee> agent_bees(const std::vector<process_manager::BeeInfo>& bees);

}  // namespace marplune::token_watcher
