#include "token_watcher/claude_usage.hpp"

#include <optional>

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

// The line Claude Code appends after each turn with the running cost of the whole session.
constexpr std::string_view kCostStateType = "cost-state";

bool is_cost_state(const Json& line) {
  const Json* type = find_path(line, {"type"});
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == kCostStateType;
}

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

void ClaudeResponseLedger::set_session_cost(double cost_usd, TokenTotals& totals) {
  cost_from_session_state_ = true;
  totals.cost_usd = cost_usd;
}

void ClaudeResponseLedger::set_line_cost(double cost_usd, TokenTotals& totals) const {
  if (!cost_from_session_state_) totals.cost_usd = cost_usd;
}

void parse_claude_usage_line(std::string_view line, TokenTotals& totals, ClaudeResponseLedger& ledger,
                             ClaudeTranscript transcript) {
  const bool reads_cost = transcript == ClaudeTranscript::Session;
  // "totalCostUSD" does not hold "costUSD" (the letter case differs), so a cost-state line is
  // told by its type.
  if (!may_mention(line, "usage") &&
      !(reads_cost && (may_mention(line, "costUSD") || may_mention(line, kCostStateType)))) {
    return;
  }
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

  if (!reads_cost) return;
  if (is_cost_state(*document)) {
    if (const Json* cost = find_path(*document, {"totalCostUSD"}); cost != nullptr && cost->is_number()) {
      ledger.set_session_cost(cost->get<double>(), totals);
    }
    return;
  }
  if (const Json* cost = find_path(*document, {"costUSD"}); cost != nullptr && cost->is_number()) {
    ledger.set_line_cost(cost->get<double>(), totals);
  }
}

void parse_claude_usage(std::span<const std::string> lines, TokenTotals& totals, ClaudeResponseLedger& ledger) {
  for (const auto& line : lines) parse_claude_usage_line(line, totals, ledger);
}

}  // namespace marplune::token_watcher
