// The "tokens:update" event: the running figures of every bee whose session log brought news in
// one pass. Each record carries a bee's full totals, never a difference, as the page replaces
// what it holds for the bee.
#pragma once

#include <string>
#include <vector>

#include "common/json_fwd.hpp"
#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

struct TokenUsage {
  std::string bee_id;
  TokenTotals totals;

  bool operator==(const TokenUsage&) const = default;
};

// {"tokens":[{"beeId","inputTokens","outputTokens","cacheReadTokens","cacheCreationTokens",
// "totalCostUsd"}...]} in that order; a cost that is not finite is written as null.
OrderedJson token_update_payload(const std::vector<TokenUsage>& records);

}  // namespace marplune::token_watcher
