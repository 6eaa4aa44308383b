#include "token_watcher/claude_usage.hpp"

#include <optional>

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

void add(TokenTotals& totals, const ClaudeTokenCounts& counts) {
  totals.input += counts.input;
  totals.output += counts.output;
  totals.cache_read += counts.cache_read;
  totals.cache_creation += counts.cache_creation;
}

// Unsigned arithmetic wraps, so taking back an earlier addition is exact even after a wrap.
void take_back(TokenTotals& totals, const ClaudeTokenCounts& counts) {
  totals.input -= counts.input;
  totals.output -= counts.output;
  totals.cache_read -= counts.cache_read;
  totals.cache_creation -= counts.cache_creation;
}

std::uint64_t count_of(const Json& usage, std::string_view key) {
  const auto member = usage.find(key);
  if (member == usage.end()) return 0;
  return non_negative_integer(*member).value_or(0);
}

// The message id and request id of the response a line belongs to; nothing without a message id.
std::optional<std::string> response_key(const Json& line) {
  const Json* message_id = find_path(line, {"message", "id"});
  if (message_id == nullptr || !message_id->is_string()) return std::nullopt;
  const auto& id = message_id->get_ref<const std::string&>();
  // Length-prefixed, so no pair of ids can run together into another pair's key.
  std::string key = std::to_string(id.size()) + ':' + id;
  if (const Json* request_id = find_path(line, {"requestId"}); request_id != nullptr && request_id->is_string()) {
    key += ':' + request_id->get_ref<const std::string&>();
  }
  return key;
}

}  // namespace

void ClaudeResponseLedger::count(std::string response_key, const ClaudeTokenCounts& counts, TokenTotals& totals) {
  auto [entry, first] = counted_.try_emplace(std::move(response_key), counts);
  if (!first) {
    take_back(totals, entry->second);
    entry->second = counts;
  }
  add(totals, counts);
}

void parse_claude_usage_line(std::string_view line, TokenTotals& totals, ClaudeResponseLedger& ledger) {
  if (!may_mention(line, "usage") && !may_mention(line, "costUSD")) return;
  const auto document = parse_log_line(line);
  if (!document) return;

  if (const Json* usage = find_path(*document, {"message", "usage"}); usage != nullptr && usage->is_object()) {
    const ClaudeTokenCounts counts{
        .input = count_of(*usage, "input_tokens"),
        .output = count_of(*usage, "output_tokens"),
        .cache_read = count_of(*usage, "cache_read_input_tokens"),
        .cache_creation = count_of(*usage, "cache_creation_input_tokens"),
    };
    if (auto key = response_key(*document)) {
      ledger.count(std::move(*key), counts, totals);
    } else {
      add(totals, counts);
    }
  }

  if (const Json* cost = find_path(*document, {"costUSD"}); cost != nullptr && cost->is_number()) {
    totals.cost_usd = cost->get<double>();
  }
}

void parse_claude_usage(std::span<const std::string> lines, TokenTotals& totals, ClaudeResponseLedger& ledger) {
  for (const auto& line : lines) parse_claude_usage_line(line, totals, ledger);
}

}  // namespace marplune::token_watcher
