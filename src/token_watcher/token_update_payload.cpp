/*
 * Turns the usage records into one JSON object, one array item per record in the order given; no
 * records give an empty array.
 */
#include "token_watcher/token_update_payload.hpp"

#include <cmath>

#include "common/json.hpp"

namespace marplune::token_watcher {

OrderedJson token_update_payload(const std::vector<TokenUsage>& records) {
  OrderedJson tokens = OrderedJson::array();
  for (const auto& record : records) {
    const TokenTotals& totals = record.totals;
    // An ordered object keeps insertion order, so the assignments below fix the order of the
    // members.
    OrderedJson item = OrderedJson::object();
    item["beeId"] = record.bee_id;
    item["inputTokens"] = totals.input;
    item["outputTokens"] = totals.output;
    item["cacheReadTokens"] = totals.cache_read;
    item["cacheCreationTokens"] = totals.cache_creation;
    // JSON has no NaN or infinity.
    item["totalCostUsd"] = std::isfinite(totals.cost_usd) ? OrderedJson(totals.cost_usd) : OrderedJson(nullptr);
    tokens.push_back(std::move(item));
  }
  OrderedJson payload = OrderedJson::object();
  payload["tokens"] = std::move(tokens);
  return payload;
}

}  // namespace marplune::token_watcher
