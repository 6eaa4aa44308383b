#include "mcp_tools/tool_table.hpp"

#include <gtest/gtest.h>

#include "mcp_tools/fake_tool_services.hpp"

namespace marplune::mcp_tools {
namespace {

using testing::ToolHarness;

std::string outcome(const ToolResult& result) { return result ? to_compact(*result) : result.error(); }

// An advertised `required` key and the body's "missing 'x'" must name the same keys: an agent that
// trusts the schema either way is otherwise refused, or sends a call the body cannot serve.
TEST(ToolTable, EachRequiredKeyIsTheOneItsBodyNamesWhenLeftOut) {
  for (const auto& tool : mcp_tool_definitions()) {
    const std::string name = tool["name"].get<std::string>();
    const auto& schema = tool["inputSchema"];
    const Json required = schema.value("required", Json::array());
    Json all_required = Json::object();
    for (const auto& key : required) all_required[key.get<std::string>()] = "x";

    for (const auto& key : required) {
      Json arguments = all_required;
      arguments.erase(key.get<std::string>());
      ToolHarness harness;
      EXPECT_EQ(outcome(mcp_call_tool(name, arguments, harness.services)), "missing '" + key.get<std::string>() + "'")
          << name;
    }

    // With every required key given, a key the body still asks for is at least one the schema
    // describes (spawn_bee's command, which the configured agent tool may supply instead).
    ToolHarness harness;
    const std::string given = outcome(mcp_call_tool(name, all_required, harness.services));
    if (given.starts_with("missing '")) {
      const std::string asked = given.substr(9, given.size() - 10);
      EXPECT_TRUE(schema["properties"].contains(asked)) << name << ": " << given;
      EXPECT_FALSE(all_required.contains(asked)) << name << ": " << given;
    }
  }
}

}  // namespace
}  // namespace marplune::mcp_tools
