// Seven of the queen's tools: kill, restart, list, status, read output, write input and notify.
// Each reads its arguments, acts through the registry and the desktop, and ends in a value or an
// error text; none throws. `spawn_bee` has a file of its own.
#pragma once

#include "common/json_fwd.hpp"
#include "mcp_tools/tool_services.hpp"

namespace marplune::mcp_tools {

ToolResult kill_bee_tool(const Json& arguments, ToolServices& services);
ToolResult restart_bee_tool(const Json& arguments, ToolServices& services);
ToolResult list_bees_tool(const Json& arguments, ToolServices& services);
ToolResult get_bee_status_tool(const Json& arguments, ToolServices& services);
ToolResult read_output_tool(const Json& arguments, ToolServices& services);
ToolResult write_input_tool(const Json& arguments, ToolServices& services);
ToolResult notify_tool(const Json& arguments, ToolServices& services);

}  // namespace marplune::mcp_tools
