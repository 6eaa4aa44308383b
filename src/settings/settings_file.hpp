// The settings document that the page writes whole to settings.json. The core stores the text
// byte for byte and reads only single top-level keys (the MCP port, the locale) from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/app_error.hpp"

namespace marplune::settings {

// The largest settings.json read. The page writes a few kilobytes of preferences, agent tools and
// project paths; 16 MiB leaves room for any hand-edited document and bounds what a foreign file
// costs: read whole on the main loop at start and parsed by the page, a 1 GiB one takes 30 s and
// gigabytes of memory.
inline constexpr std::size_t kSettingsFileLimit = std::size_t{16} << 20;

// A settings.json that is a pipe, a device or a link to one is refused ("not a regular file") by
// all three operations below; reading it could block for ever. One larger than kSettingsFileLimit
// is not read ("larger than 16777216 bytes").
Result<std::string> load_settings();

// Validates the text as JSON and replaces the file atomically. A file that holds no valid JSON is
// first kept as settings.json.bak, so a hand-edited document that failed to parse is never lost.
Result<void> save_settings(std::string_view json);

// Removes the temporary files that saves of settings.json (and of its backup) left when the
// program died before their rename (remove_abandoned_temp_files).
void remove_abandoned_settings_saves();

// 0 when the file is missing, unreadable, not JSON, or holds no integer port from 0 to 65535.
std::uint16_t read_queen_mcp_port();

// The page's locale ("en", "es", "pt" or whatever the file names); empty when the file is missing,
// unreadable, not JSON, or names none.
std::string read_locale();

}  // namespace marplune::settings
