// Token counts from Gemini's telemetry log. The log holds records printed over several lines, so
// it is scanned as text, line by line, for three count keys and never parsed as JSON; the sums
// over the whole log replace the totals.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

// The keys as they stand in the log, double quotes included.
inline constexpr std::string_view kGeminiInputKey = "\"input_token_count\"";
inline constexpr std::string_view kGeminiOutputKey = "\"output_token_count\"";
inline constexpr std::string_view kGeminiCachedKey = "\"cached_content_token_count\"";

// The number after the first occurrence of `quoted_key` in `line`: white space, a colon, white
// space, then a run of ASCII digits read as an unsigned 64-bit number. Nothing when any of that is
// missing or the number does not fit.
std::optional<std::uint64_t> extract_token_count(std::string_view line, std::string_view quoted_key);

struct GeminiUsageSums {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;

  void add_line(std::string_view line);
  GeminiUsageSums plus(const GeminiUsageSums& other) const;
  // Replaces input, output and cache_read; cache creation and cost stay as they are. Gemini's
  // input count includes the cached tokens, so input is set to what is left without them.
  void apply_to(TokenTotals& totals) const;

  bool operator==(const GeminiUsageSums&) const = default;
};

// Sums the counts of every line of `text` (split at line feeds, one carriage return before each
// dropped) and sets them as the totals (see apply_to).
void parse_gemini_usage(std::string_view text, TokenTotals& totals);

}  // namespace marplune::token_watcher
