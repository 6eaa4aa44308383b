// Codex's config.toml edited as plain text, line by line: the file is never parsed as TOML, so
// everything but the program's own table comes back as the user wrote it (line endings aside).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marplune::commands {

inline constexpr std::string_view kCodexTableHeader = "[mcp_servers.marplune]";

// Drops every copy of the program's table: its header and the lines after it up to the next line
// that opens with "[". The result has line feeds only, each kept line ended by one, and no empty
// lines at its end.
std::string remove_toml_table(std::string_view text);

// The table appended for a server on `port`: a blank line, the header, and the url of the
// server's plain-POST route.
std::string codex_mcp_table(std::uint16_t port);

}  // namespace marplune::commands
