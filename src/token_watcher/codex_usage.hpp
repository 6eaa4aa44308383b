// Token counts from Codex session logs (JSON lines). Codex reports cumulative figures in its
// "token_count" events, so the latest event's counts replace the totals instead of adding to them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

// Sets input, output and cache_read from "/payload/info/total_token_usage" of an "event_msg"
// line whose payload type is "token_count", each field only when its key holds a non-negative
// integer. Cache creation and cost are never touched.
void parse_codex_usage_line(std::string_view line, TokenTotals& totals);

void parse_codex_usage(std::span<const std::string> lines, TokenTotals& totals);

}  // namespace marplune::token_watcher
