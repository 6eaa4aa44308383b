/*
 * Brings times from logs and from the wall clock into forms that can be compared. A log line is
 * screened for the key, parsed as JSON, and its string handed to a fixed-position timestamp
 * parser; a failure at any of these steps gives an empty optional. A separate conversion splits a
 * moment into the seconds and nanoseconds of a file time.
 */
#include "token_watcher/bee_start.hpp"

#include <charconv>
#include <string>

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

// The `count` digits at `at`, as a number; nothing when any of them is no digit.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

FileTime file_time_of(WallTime moment) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch());
  // Floor rather than truncation keeps the remainder non-negative before 1970 too: -0.5 s becomes
  // -1 s and 500,000,000 ns, which fits the unsigned field.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  return {seconds.count(), static_cast<std::uint32_t>((since_epoch - seconds).count())};
}

std::optional<WallTime> parse_utc_timestamp(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  const auto hour = digits_at(text, 11, 2);
  const auto minute = digits_at(text, 14, 2);
  const auto second = digits_at(text, 17, 2);
  // The digit tests come first: once the seconds at 17 and 18 were read, the text has at least 19
  // characters, so the separator indexes are in range.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // ok() rejects dates such as 30 February. Second 60 is let through for leap seconds and rolls
  // over into the next minute in the sum below.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  auto moment = std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
                std::chrono::seconds(*second);
  std::chrono::nanoseconds fraction{0};
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    // Nanoseconds that the first fraction digit is worth. ".123" adds 100,000,000 + 20,000,000 +
    // 3,000,000; after nine digits the scale is 0, so further ones are consumed but add nothing.
    std::int64_t scale = 100'000'000;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      fraction += std::chrono::nanoseconds((text[at] - '0') * scale);
      scale /= 10;
    }
  }
  // The zone must be all that remains, so trailing text after it makes the whole timestamp
  // invalid.
  const std::string_view zone = text.substr(std::min(at, text.size()));
  std::chrono::minutes offset{0};
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    const auto hours = digits_at(zone, 1, 2);
    const auto minutes = digits_at(zone, 4, 2);
    if (!hours || !minutes) return std::nullopt;
    offset = std::chrono::hours(*hours) + std::chrono::minutes(*minutes);
    if (zone[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  // Local time is UTC plus the offset, so the offset is subtracted: 12:00:00+02:00 becomes 10:00
  // UTC.
  return WallTime(std::chrono::duration_cast<WallTime::duration>(moment.time_since_epoch() + fraction - offset));
}

std::optional<WallTime> log_line_timestamp(std::string_view line) {
  // Drops lines without the word before the cost of parsing them as JSON.
  if (!may_mention(line, "timestamp")) return std::nullopt;
  const auto document = parse_log_line(line);
  if (!document) return std::nullopt;
  const Json* stamp = find_path(*document, {"timestamp"});
  if (stamp == nullptr || !stamp->is_string()) return std::nullopt;
  return parse_utc_timestamp(stamp->get_ref<const std::string&>());
}

}  // namespace marplune::token_watcher
