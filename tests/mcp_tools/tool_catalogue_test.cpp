/*
 * Pins the tool catalogue that agents are shown: the order of the tools, the bytes of its compact
 * JSON and the keys of chosen schemas. Each test asks mcp_tool_definitions for the list afresh and
 * needs no services, since no tool is called.
 */
#include "mcp_tools/tool_table.hpp"

#include <gtest/gtest.h>

namespace marplune::mcp_tools {
namespace {

// Returns the compact JSON of the named tool, or an empty string when there is none, so a lost
// tool shows up as a failed comparison.
std::string tool_text(const std::string& name) {
  for (const auto& tool : mcp_tool_definitions()) {
    if (tool["name"] == name) return to_compact(tool);
  }
  return {};
}

TEST(ToolCatalogue, ListsTheEightToolsInAdvertisedOrder) {
  std::vector<std::string> names;
  for (const auto& tool : mcp_tool_definitions()) names.push_back(tool["name"].get<std::string>());
  // The schema test below picks tools by position, such as 5 for read_output, so a change of order
  // has to be carried over there too.
  EXPECT_EQ(names, (std::vector<std::string>{"spawn_bee", "kill_bee", "restart_bee", "list_bees", "get_bee_status",
                                             "read_output", "write_input", "notify"}));
}

// Agents cache the catalogue; any drift in a text, a key or an escape changes these bytes.
TEST(ToolCatalogue, CompactSortedFormIsByteForByteTheAdvertisedOne) {
  const auto text = to_compact(mcp_tool_definitions());
  // Counts bytes, not characters, over the whole catalogue, so it also covers the tools whose text
  // is not written out below; an em dash counts as three.
  EXPECT_EQ(text.size(), 3966u);
  EXPECT_EQ(
      tool_text("list_bees"),
      R"js({"description":"List all processes across all projects with their status.","inputSchema":{"properties":{},"type":"object"},"name":"list_bees"})js");
  EXPECT_EQ(
      tool_text("kill_bee"),
      R"js({"description":"Kill a running process by ID.","inputSchema":{"properties":{"bee_id":{"description":"The bee ID to kill","type":"string"}},"required":["bee_id"],"type":"object"},"name":"kill_bee"})js");
  EXPECT_EQ(
      tool_text("notify"),
      R"js({"description":"Send a desktop notification to the user. Use this to alert the user when a long-running task completes, when something needs attention, or to provide a status update. The notification appears as a native OS notification.","inputSchema":{"properties":{"body":{"description":"Notification body with details","type":"string"},"title":{"description":"Notification title (e.g. 'Task Complete', 'Build Failed')","type":"string"}},"required":["title","body"],"type":"object"},"name":"notify"})js");
  // Only the quote and the backslash are escaped; the solidus and the em dash go out as they are.
  EXPECT_NE(text.find(R"js(Use \\n or \\r for Enter.)js"), std::string::npos);
  EXPECT_NE(text.find(R"js(codex \"your prompt\")js"), std::string::npos);
  EXPECT_NE(text.find("For Codex/Gemini"), std::string::npos);
  EXPECT_NE(text.find("Alias for data \xE2\x80\x94 text to send to stdin"), std::string::npos);
}

TEST(ToolCatalogue, SchemasCarryOnlyTheirOwnKeys) {
  const auto tools = mcp_tool_definitions();
  const auto& spawn = tools[0]["inputSchema"]["properties"];
  // Comparing the whole object also shows that no unused key, such as an empty
  // additionalProperties, is sent along.
  EXPECT_EQ(to_compact(spawn["type"]),
            R"js({"description":"Process type (default: command)","enum":["agent","command"],"type":"string"})js");
  EXPECT_EQ(to_compact(spawn["env"]),
            R"js({"additionalProperties":{"type":"string"},"description":"Environment variables","type":"object"})js");
  const auto& read = tools[5]["inputSchema"];
  EXPECT_EQ(read["properties"]["last_n_bytes"]["type"], "integer");
  EXPECT_EQ(to_compact(read["properties"]["encoding"]["enum"]), R"js(["utf8","base64"])js");
  EXPECT_EQ(to_compact(tools[6]["inputSchema"]["required"]), R"js(["bee_id","data"])js");
  // list_bees takes no arguments, and its schema then leaves the key out instead of sending an
  // empty list.
  EXPECT_FALSE(tools[3]["inputSchema"].contains("required"));
}

}  // namespace
}  // namespace marplune::mcp_tools
