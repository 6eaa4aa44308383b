/*
 * Adds up the numbers that follow three quoted keys in telemetry text. Each line passes through
 * add_line into a GeminiUsageSums, and plus joins sums taken over separate stretches of a log. The
 * totals are overwritten rather than added to, so apply_to needs the sums of the whole log, not
 * just of its newest part.
 */
#include "token_watcher/gemini_usage.hpp"

#include <charconv>

#include "common/unicode_text.hpp"
#include "token_watcher/log_file.hpp"

namespace marplune::token_watcher {

std::optional<std::uint64_t> extract_token_count(std::string_view line, std::string_view quoted_key) {
  const std::size_t key_at = line.find(quoted_key);
  if (key_at == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_start_white_space(line.substr(key_at + quoted_key.size()));
  if (!rest.starts_with(':')) return std::nullopt;
  rest = trim_start_white_space(rest.substr(1));
  // A sign is no digit, so "-5" gives nothing, while "12.7" gives 12 because the run stops at the
  // point.
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  std::uint64_t value = 0;
  // The run holds only digits, so the one possible error is a value above 2^64 - 1.
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, value);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

void GeminiUsageSums::add_line(std::string_view line) {
  // A line without the key adds 0.
  input += extract_token_count(line, kGeminiInputKey).value_or(0);
  output += extract_token_count(line, kGeminiOutputKey).value_or(0);
  cache_read += extract_token_count(line, kGeminiCachedKey).value_or(0);
}

GeminiUsageSums GeminiUsageSums::plus(const GeminiUsageSums& other) const {
  return {input + other.input, output + other.output, cache_read + other.cache_read};
}

void GeminiUsageSums::apply_to(TokenTotals& totals) const {
  totals.input = fresh_input(input, cache_read, 0);
  totals.output = output;
  totals.cache_read = cache_read;
}

void parse_gemini_usage(std::string_view text, TokenTotals& totals) {
  GeminiUsageSums sums;
  while (!text.empty()) {
    const std::size_t line_feed = text.find('\n');
    // Text after the last line feed still counts as a line.
    if (line_feed == std::string_view::npos) {
      sums.add_line(text);
      break;
    }
    sums.add_line(without_final_carriage_return(text.substr(0, line_feed)));
    text.remove_prefix(line_feed + 1);
  }
  sums.apply_to(totals);
}

}  // namespace marplune::token_watcher
