/*
 * Screens each log line by a text search, parses the survivors, and overwrites the totals with the
 * event's figures. Lines must be fed in log order, since the last accepted event decides the
 * result, and a skipped line leaves the totals as they were.
 */
#include "token_watcher/codex_usage.hpp"

#include <optional>

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

bool holds_string(const Json* value, std::string_view expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// An absent result makes the caller keep the earlier total, whereas a reported 0 overwrites it.
std::optional<std::uint64_t> codex_count(const Json& usage, std::string_view key) {
  if (!usage.is_object()) return std::nullopt;
  const auto member = usage.find(key);
  if (member == usage.end()) return std::nullopt;
  return non_negative_integer(*member);
}

}  // namespace

void parse_codex_usage_line(std::string_view line, TokenTotals& totals) {
  if (!may_mention(line, "token_count")) return;
  const auto document = parse_log_line(line);
  if (!document) return;
  // The word can also occur elsewhere in a line, such as in message text, so both type fields must
  // match exactly.
  if (!holds_string(find_path(*document, {"type"}), "event_msg") ||
      !holds_string(find_path(*document, {"payload", "type"}), "token_count")) {
    return;
  }
  const Json* usage = find_path(*document, {"payload", "info", "total_token_usage"});
  if (usage == nullptr) return;
  if (const auto output = codex_count(*usage, "output_tokens")) totals.output = *output;
  if (const auto cache_read = codex_count(*usage, "cached_input_tokens")) totals.cache_read = *cache_read;
  if (const auto cache_write = codex_count(*usage, "cache_write_input_tokens")) totals.cache_creation = *cache_write;
  // Input comes last because it needs the cache figures just stored: 1000 input with 600 read and
  // 100 written leaves 300. If the event lacks a cache key, the earlier total for it is
  // subtracted.
  if (const auto input = codex_count(*usage, "input_tokens")) {
    totals.input = fresh_input(*input, totals.cache_read, totals.cache_creation);
  }
}

void parse_codex_usage(std::span<const std::string> lines, TokenTotals& totals) {
  for (const auto& line : lines) parse_codex_usage_line(line, totals);
}

}  // namespace marplune::token_watcher
