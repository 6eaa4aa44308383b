// Token counts and cost from Claude Code session logs (JSON lines). Claude Code writes one line
// per content block of a response, each repeating the response's ids and usage, so usage is
// counted once per response; the cost is the last "costUSD" seen, never a sum.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

struct ClaudeTokenCounts {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_creation = 0;
};

// What each response of one session log has added to the totals, keyed by its message id and
// request id. Belongs with the totals it guards: a new log starts a new ledger.
class ClaudeResponseLedger {
 public:
  // Adds `counts` for a response seen first; for one seen before, its latest line's counts
  // replace what the earlier one added.
  void count(std::string response_key, const ClaudeTokenCounts& counts, TokenTotals& totals);
  std::size_t responses() const { return counted_.size(); }

 private:
  std::unordered_map<std::string, ClaudeTokenCounts> counted_;
};

// One log line: "/message/usage" token counts (non-negative 64-bit integers only) and a
// top-level "costUSD" number. Lines that are not JSON change nothing.
void parse_claude_usage_line(std::string_view line, TokenTotals& totals, ClaudeResponseLedger& ledger);

void parse_claude_usage(std::span<const std::string> lines, TokenTotals& totals, ClaudeResponseLedger& ledger);

}  // namespace marplune::token_watcher
