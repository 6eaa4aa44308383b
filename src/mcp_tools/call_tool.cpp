/*
 * Looks tools up by name in one constant table that holds the function, whether it may block and
 * how its result is wrapped. Running a tool, wrapping its value and asking whether it blocks all
 * go through the same lookup, so a new tool needs just a row here. The functions share no mutable
 * state of their own.
 */
#include "mcp_tools/call_tool.hpp"

#include <array>

#include "common/json.hpp"
#include "mcp_tools/bee_tools.hpp"
#include "mcp_tools/spawn_bee_tool.hpp"

namespace marplune::mcp_tools {
namespace {

using ToolBody = ToolResult (*)(const Json&, ToolServices&);

struct Tool {
  std::string_view name;
  ToolBody body;
  // Set for the tools that can hold their thread for a while: the ones that spawn or kill, and the
  // desktop notification.
  bool may_block;
  // The member that holds a value which is not an object in the result's structured content.
  std::string_view structured_key = {};
};

constexpr std::array<Tool, 8> kTools{{
    {"spawn_bee", spawn_bee_tool, true},
    {"kill_bee", kill_bee_tool, true},
    {"restart_bee", restart_bee_tool, true},
    {"list_bees", list_bees_tool, false, "bees"},
    {"get_bee_status", get_bee_status_tool, false},
    {"read_output", read_output_tool, false},
    {"write_input", write_input_tool, false},
    {"notify", notify_tool, true},
}};

// Exact and case-sensitive; null means no such tool, and each caller decides what that amounts to.
const Tool* find_tool(std::string_view name) {
  for (const Tool& tool : kTools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

}  // namespace

ToolResult mcp_call_tool(const std::string& name, const Json& arguments, ToolServices& services) {
  const Tool* tool = find_tool(name);
  if (tool == nullptr) return std::unexpected("Unknown tool: " + name);
  return tool->body(arguments, services);
}

// Only list_bees has a key, so its array becomes {"bees": [...]}. The other tools, and unknown
// names, give nothing.
std::optional<Json> mcp_structured_content(std::string_view name, const Json& value) {
  const Tool* tool = find_tool(name);
  if (tool == nullptr || tool->structured_key.empty()) return std::nullopt;
  return Json{{tool->structured_key, value}};
}

bool mcp_tool_may_block(std::string_view name) {
  const Tool* tool = find_tool(name);
  // An unknown name counts as blocking, the cautious answer when nothing is known about it.
  return tool == nullptr || tool->may_block;
}

}  // namespace marplune::mcp_tools
