// The figures the token watcher keeps per agent bee, and the agent families it knows. Neither is
// serialised as such: the event payload copies the totals into its own record.
#pragma once

#include <cstdint>

namespace marplune::token_watcher {

// Declared in the order commands are tested for the agent names.
enum class AgentKind { Claude, Codex, Gemini };

// Running totals of one bee's current session log. Token counts wrap at 2^64 like any unsigned
// sum; a cost of 0 means the log carries none.
struct TokenTotals {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_creation = 0;
  double cost_usd = 0.0;

  bool operator==(const TokenTotals&) const = default;
};

}  // namespace marplune::token_watcher
