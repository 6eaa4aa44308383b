// The settings document that the page writes whole to settings.json. The core stores the text
// byte for byte and reads only single top-level keys (the MCP port) from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/app_error.hpp"

namespace marplune::settings {

// A settings.json that is a pipe, a device or a link to one is refused ("not a regular file") by
// all three operations below; reading it could block for ever.
Result<std::string> load_settings();

// Validates the text as JSON and replaces the file atomically. A file that holds no valid JSON is
// first kept as settings.json.bak, so a hand-edited document that failed to parse is never lost.
Result<void> save_settings(std::string_view json);

// 0 when the file is missing, unreadable, not JSON, or holds no integer port from 0 to 65535.
std::uint16_t read_queen_mcp_port();

}  // namespace marplune::settings
