// Registration of the queen's MCP server in the agent tools' own configuration: Claude Code's
// .claude.json, Gemini's .gemini/settings.json and Codex's .codex/config.toml under the user's home
// folder. Every call reads the file afresh and writes it whole; nothing is cached. The server's
// port is never taken from these files: the status commands report the port the server is bound to.
#pragma once

#include <cstdint>

#include "commands/command_table.hpp"

namespace marplune::commands {

// Commands get_queen_mcp_status, get_gemini_mcp_status, get_codex_mcp_status, set_queen_mcp,
// set_gemini_mcp and set_codex_mcp.
void register_mcp_registration_commands(CommandTable& table);

// Writes (or rewrites) the server's entry in .claude.json for the port it has just bound, whatever
// the user chose before. Reports only through the log; a file it cannot use is left as it is.
void auto_register_queen_mcp(std::uint16_t port);

// Removes the temporary files that edits of the agent tools' files (.claude.json, Gemini's and
// Claude Code's settings.json, Codex's config.toml) and of the hook script left when the program
// died before their rename (remove_abandoned_temp_files).
void remove_abandoned_agent_tool_saves();

}  // namespace marplune::commands
