// The figures the token watcher keeps per agent bee, and the agent families it knows. Neither is
// serialised as such: the event payload copies the totals into its own record.
#pragma once

#include <cstdint>

namespace marplune::token_watcher {

// Declared in the order commands are tested for the agent names.
enum class AgentKind { Claude, Codex, Gemini };

// Running totals of one bee's current session log. Each token is counted in one field only:
// `input` holds the fresh input, neither read from nor written to the prompt cache, whatever the
// agent's log calls input, so input + cache_read + cache_creation is all the model read. Token
// counts wrap at 2^64 like any unsigned sum; a cost of 0 means the log carries none.
struct TokenTotals {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_creation = 0;
  double cost_usd = 0.0;

  bool operator==(const TokenTotals&) const = default;
};

// The fresh part of an input count that includes the cache reads and writes (as Codex and Gemini
// report it); 0 when the cache figures exceed it, which a log cut mid-record can bring.
constexpr std::uint64_t fresh_input(std::uint64_t input_with_cache, std::uint64_t cache_read,
                                    std::uint64_t cache_creation) {
  const std::uint64_t cached = cache_read + cache_creation;
  return cached < cache_read || cached >= input_with_cache ? 0 : input_with_cache - cached;
}

}  // namespace marplune::token_watcher
