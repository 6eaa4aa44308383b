#include "mcp_tools/call_tool.hpp"

#include <array>
#include <utility>

#include "mcp_tools/bee_tools.hpp"
#include "mcp_tools/spawn_bee_tool.hpp"

namespace marplune::mcp_tools {
namespace {

using ToolBody = ToolResult (*)(const Json&, ToolServices&);

constexpr std::array<std::pair<std::string_view, ToolBody>, 8> kTools{{
    {"spawn_bee", spawn_bee_tool},
    {"kill_bee", kill_bee_tool},
    {"restart_bee", restart_bee_tool},
    {"list_bees", list_bees_tool},
    {"get_bee_status", get_bee_status_tool},
    {"read_output", read_output_tool},
    {"write_input", write_input_tool},
    {"notify", notify_tool},
}};

}  // namespace

ToolResult mcp_call_tool(const std::string& name, const Json& arguments, ToolServices& services) {
  for (const auto& [tool_name, body] : kTools) {
    if (tool_name == name) return body(arguments, services);
  }
  return std::unexpected("Unknown tool: " + name);
}

}  // namespace marplune::mcp_tools
