// The fixed list of the queen's eight tools as "tools/list" advertises it: names, guidance texts
// for the calling agent and argument schemas. What each tool does lives with the tools themselves.
#pragma once

#include "common/json_fwd.hpp"

namespace marplune::mcp_tools {

// A fresh copy of the catalogue, tools in their advertised order.
Json mcp_tool_definitions();

}  // namespace marplune::mcp_tools
