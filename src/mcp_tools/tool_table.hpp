// The queen's eight tools, one row each: the name, the guidance text and argument schema that
// "tools/list" advertises, the body that "tools/call" runs and whether that body may block. The
// tools' work lives in bee_tools and spawn_bee_tool; this is where a tool is added or renamed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_fwd.hpp"
#include "mcp_tools/tool_services.hpp"

namespace marplune::mcp_tools {

// A fresh copy of the catalogue, tools in their advertised order.
Json mcp_tool_definitions();

// Runs the tool named exactly `name` to its end on the calling thread (a spawn or a kill blocks it
// meanwhile).
ToolResult mcp_call_tool(const std::string& name, const Json& arguments, ToolServices& services);

// The result's structuredContent for a tool whose value is not itself an object, nullopt for the
// others. Gemini CLI reads a result's JSON text as its structured content, which must be an object;
// list_bees answers an array, so its records also go out as {"bees": [...]} beside the text, which
// stays as Claude Code and Codex read it.
std::optional<Json> mcp_structured_content(std::string_view name, Json value);

// False for the tools that only read the registry or queue input under short locks; true for
// those that start or kill processes or wait on the desktop, and for names no tool has.
bool mcp_tool_may_block(std::string_view name);

}  // namespace marplune::mcp_tools
