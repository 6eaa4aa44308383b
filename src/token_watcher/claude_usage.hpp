// Token counts and cost from Claude Code session logs (JSON lines). Claude Code writes one line
// per content block of a response, each repeating the response's ids and usage, so usage is
// counted once per response. The cost is never a sum: the session's newest "cost-state" line
// (cumulative, its subagents included) sets it, or, in logs without one, the last "costUSD".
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

// What one session (its log and its subagents' transcripts) has added to the totals: each
// response's counts, keyed by its message id and request id, and where the cost came from.
// Belongs with the totals it guards: a new session starts a new ledger.
class ClaudeResponseLedger {
 public:
  // Adds `counts` for a response seen first; for one seen before, its latest line's counts
  // replace what the earlier one added.
  void count(std::string response_key, const ClaudeTokenCounts& counts, TokenTotals& totals);
  std::size_t responses() const { return counted_.size(); }

  // The session's cumulative cost from a "cost-state" line; from then on it alone sets the cost.
  void set_session_cost(double cost_usd, TokenTotals& totals);
  // A line's own "costUSD", as older Claude Code versions write it: kept only while no
  // "cost-state" line has been seen.
  void set_line_cost(double cost_usd, TokenTotals& totals) const;

 private:
  std::unordered_map<std::string, ClaudeTokenCounts> counted_;
  bool cost_from_session_state_ = false;
};

// Which file of a session a line comes from. A subagent's transcript adds its responses' tokens;
// its cost is already in the session log's "cost-state", so none of its cost fields is read. A
// line of the session log written before the bee started adds its tokens to the session's, but
// its cost is an earlier run's, not the bee's, and is not read either.
enum class ClaudeTranscript { Session, SessionBeforeBeeStart, Subagent };

// One log line: "/message/usage" token counts (non-negative 64-bit integers only), and from the
// session log a "cost-state" line's "totalCostUSD" or a top-level "costUSD" number. Lines that
// are not JSON change nothing.
void parse_claude_usage_line(std::string_view line, TokenTotals& totals, ClaudeResponseLedger& ledger,
                             ClaudeTranscript transcript = ClaudeTranscript::Session);

void parse_claude_usage(std::span<const std::string> lines, TokenTotals& totals, ClaudeResponseLedger& ledger);

}  // namespace marplune::token_watcher
