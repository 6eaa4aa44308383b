// What a bee's start tells the token watcher: a session log or a log line written before the bee
// started belongs to an earlier run (another bee's, or one outside the program), so its cost is
// not the bee's, and a log changed since the start is the one the bee's tool works in.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "token_watcher/folder_listing.hpp"

namespace marplune::token_watcher {

using WallTime = std::chrono::system_clock::time_point;

// The same moment as a file-system time stamp.
FileTime file_time_of(WallTime moment);

// The moment an ISO 8601 date and time in UTC names: "2026-12-17T20:09:18.123Z", with or
// without a fraction, "Z" or a "+hh:mm" / "-hh:mm" offset; nothing for any other text.
std::optional<WallTime> parse_utc_timestamp(std::string_view text);

// The top-level "timestamp" an agent writes on its log lines; nothing for a line without one.
std::optional<WallTime> log_line_timestamp(std::string_view line);

}  // namespace marplune::token_watcher
