/*
 * Checks how a command line is matched to an agent kind, and how a listing of bees is reduced to
 * those that run an agent. The first test goes through a table of commands; the second builds bees
 * with a helper from the fakes and compares the whole result, order included.
 */
#include "token_watcher/agent_bees.hpp"

#include <gtest/gtest.h>

#include "watcher_fakes.hpp"

namespace marplune::token_watcher {
namespace {

using process_manager::BeeStatus;

// Where a command names several agents, Claude wins over Codex and Codex over Gemini, wherever
// they stand. The rows also hold that case does not matter, that a name inside a path or a package
// name counts, and that a split name does not.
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
  // Prints the command on a mismatch, which tells the rows apart.
  for (const auto& row : rows) EXPECT_EQ(agent_kind_of_command(row.command), row.kind) << row.command;
}

TEST(AgentBees, AgentBeesRunningOrNotInListingOrder) {
  using testing::running_bee;
  auto stopped = running_bee("stopped", "claude", "/w");
  stopped.status = BeeStatus::Stopped;
  auto crashed = running_bee("crashed", "codex", "/w");
  crashed.status = BeeStatus::Crashed;
  const std::vector<process_manager::BeeInfo> bees = {
      running_bee("b", "gemini", std::nullopt), stopped, running_bee("dev", "npm run dev", "/w"), crashed,
      running_bee("a", "claude", "/w/a"),
  };
  stopped.started_at = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  // `bees` holds a copy of `stopped` made before its start time was set, so the listing is built
  // again with the changed one.
  const std::vector<process_manager::BeeInfo> with_start = {bees[0], stopped, bees[2], crashed, bees[4]};
  // Five bees go in and four come out: "dev" runs no agent and is dropped, while the stopped and
  // crashed ones stay, marked as not running. Only "stopped" was given a start time, so only its
  // row names one.
  EXPECT_EQ(agent_bees(with_start), (std::vector<AgentBee>{
                                        {"b", std::nullopt, AgentKind::Gemini, "gemini", true},
                                        {"stopped", "/w", AgentKind::Claude, "claude", false, stopped.started_at},
                                        {"crashed", "/w", AgentKind::Codex, "codex", false},
                                        {"a", "/w/a", AgentKind::Claude, "claude", true},
                                    }));
}

}  // namespace
}  // namespace marplune::token_watcher
