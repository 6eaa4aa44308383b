// Where every "tools/call" ends: the tool name picks one of the eight tools, matched exactly.
#pragma once

#include <string>

#include "common/json.hpp"
#include "mcp_tools/tool_services.hpp"

namespace marplune::mcp_tools {

// Runs the tool to its end on the calling thread (a spawn or a kill blocks it meanwhile).
ToolResult mcp_call_tool(const std::string& name, const Json& arguments, ToolServices& services);

}  // namespace marplune::mcp_tools
