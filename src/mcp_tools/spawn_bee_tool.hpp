// The queen's `spawn_bee`: fills in what the agent left out (working folder from a running bee,
// command from the user's agent tools, project, parent), starts the bee without an output channel
// and tells the page. The arguments are read more leniently than the advertised schema.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_fwd.hpp"
#include "mcp_tools/tool_services.hpp"

namespace marplune::mcp_tools {

ToolResult spawn_bee_tool(const Json& arguments, ToolServices& services);

// The command of the agent tool that the settings document's `agentTools` names for `name`, or
// the error text for the agent. Pure, so the lookup rules are testable on documents alone.
std::expected<std::string, std::string> agent_command_for(std::string_view name,
                                                          const std::optional<std::string>& settings_text);

// Trailing "/" removed (only the solidus: a trailing backslash is part of the name).
std::string_view without_trailing_slashes(std::string_view folder);

}  // namespace marplune::mcp_tools
