#include "token_watcher/agent_bees.hpp"

#include <gtest/gtest.h>

#include "watcher_fakes.hpp"

namespace marplune::token_watcher {
namespace {

using process_manager::BeeStatus;

TEST(AgentKindOfCommand, TheOrderOfTheTestDecidesNotThePositionInTheText) {
  const struct {
    const char* command;
    std::optional<AgentKind> kind;
  } rows[] = {
      {"claude --dangerously-skip-permissions", AgentKind::Claude},
      {"gemini -m pro && claude", AgentKind::Claude},
      {"codex exec 'ask claude'", AgentKind::Claude},
      {"npx @google/gemini-cli; codex", AgentKind::Codex},
      {"GEMINI", AgentKind::Gemini},
      {"/opt/Claude Code/bin/CLAUDE.exe", AgentKind::Claude},
      {"\xCE\xA3 CoDeX", AgentKind::Codex},
      {"npm run dev", std::nullopt},
      {"clau de", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(agent_kind_of_command(row.command), row.kind) << row.command;
}

TEST(AgentBees, OnlyRunningAgentBeesInListingOrder) {
  using testing::running_bee;
  auto stopped = running_bee("stopped", "claude", "/w");
  stopped.status = BeeStatus::Stopped;
  auto crashed = running_bee("crashed", "codex", "/w");
  crashed.status = BeeStatus::Crashed;
  const std::vector<process_manager::BeeInfo> bees = {
      running_bee("b", "gemini", std::nullopt), stopped, running_bee("dev", "npm run dev", "/w"), crashed,
      running_bee("a", "claude", "/w/a"),
  };
  EXPECT_EQ(agent_bees(bees),
            (std::vector<AgentBee>{{"b", std::nullopt, AgentKind::Gemini}, {"a", "/w/a", AgentKind::Claude}}));
}

}  // namespace
}  // namespace marplune::token_watcher
