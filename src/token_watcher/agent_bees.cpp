/*
 * Filters a bee listing by command text and tags each bee it keeps with the agent kind found
 * there.
 */
#include "token_watcher/agent_bees.hpp"

#include <utility>

#include "common/unicode_text.hpp"

namespace marplune::token_watcher {

std::optional<AgentKind> agent_kind_of_command(std::string_view command) {
  static constexpr std::pair<std::string_view, AgentKind> kNames[] = {
      {"claude", AgentKind::Claude},
      {"codex", AgentKind::Codex},
      {"gemini", AgentKind::Gemini},
  };
  // Only the command is lowered, so a name added to the table must be in lower case to be found.
  const std::string lowered = full_lower_case(command);
  for (const auto& [name, kind] : kNames) {
    // A plain substring search in table order, not by position in the command: "codex --profile
    // claude" gives Claude.
    if (lowered.find(name) != std::string::npos) return kind;
  }
  return std::nullopt;
}

std::vector<AgentBee> agent_bees(const std::vector<process_manager::BeeInfo>& bees) {
  std::vector<AgentBee> agents;
  for (const auto& bee : bees) {
    if (bee.status != process_manager::BeeStatus::Running) continue;
    if (const auto kind = agent_kind_of_command(bee.command))
      agents.push_back({.bee_id = bee.id, .working_dir = bee.working_dir, .kind = *kind});
  }
  return agents;
}

}  // namespace marplune::token_watcher
