// Token counts from Codex session logs (JSON lines). Codex reports cumulative figures in its
// "token_count" events, so the latest event's counts replace the totals instead of adding to them.
// Its "input_tokens" includes the tokens read from and written to the cache; the totals keep
// them apart, so the fresh input is what is left of it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

// From "/payload/info/total_token_usage" of an "event_msg" line whose payload type is
// "token_count", each field only when its key holds a non-negative integer: cache_read from
// "cached_input_tokens", cache_creation from "cache_write_input_tokens", then input from
// "input_tokens" less both cache figures (0 when they exceed it). Cost is never touched.
void parse_codex_usage_line(std::string_view line, TokenTotals& totals);

void parse_codex_usage(std::span<const std::string> lines, TokenTotals& totals);

}  // namespace marplune::token_watcher
