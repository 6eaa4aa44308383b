#include "token_watcher/codex_usage.hpp"

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

bool holds_string(const Json* value, std::string_view expected) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

void set_from(const Json& usage, std::string_view key, std::uint64_t& field) {
  if (!usage.is_object()) return;
  const auto member = usage.find(key);
  if (member == usage.end()) return;
  if (const auto count = non_negative_integer(*member)) field = *count;
}

}  // namespace

void parse_codex_usage_line(std::string_view line, TokenTotals& totals) {
  if (!may_mention(line, "token_count")) return;
  const auto document = parse_log_line(line);
  if (!document) return;
  if (!holds_string(find_path(*document, {"type"}), "event_msg") ||
      !holds_string(find_path(*document, {"payload", "type"}), "token_count")) {
    return;
  }
  const Json* usage = find_path(*document, {"payload", "info", "total_token_usage"});
  if (usage == nullptr) return;
  set_from(*usage, "input_tokens", totals.input);
  set_from(*usage, "output_tokens", totals.output);
  set_from(*usage, "cached_input_tokens", totals.cache_read);
}

void parse_codex_usage(std::span<const std::string> lines, TokenTotals& totals) {
  for (const auto& line : lines) parse_codex_usage_line(line, totals);
}

}  // namespace marplune::token_watcher
