/*
 * Checks how a parsed JSON-RPC message is turned into a reply, with fake services in place of real
 * processes. handle_mcp_request picks the action by method, runs a tool if one is called, and
 * gives back either a reply or nothing. mcp_request_may_block looks at the same message without
 * running it and tells whether handling it could hold up the thread. The two have to agree on what
 * counts as a tool call, so a change to one calls for a look at the other's table.
 */
#include "mcp_server/json_rpc.hpp"

#include <gtest/gtest.h>

#include "mcp_tools/fake_tool_services.hpp"

namespace marplune::mcp_server {
namespace {

// Turns the optional reply into text so that one table can hold both outcomes. "(none)" is not
// valid JSON and so cannot be mistaken for a real reply.
std::string reply_text(mcp_tools::ToolServices& services, std::string_view request) {
  const auto reply = handle_mcp_request(services, Json::parse(request));
  return reply ? to_compact(*reply) : "(none)";
}

// Whether there is a reply depends on the id being present, not on its value: an id of null is
// answered and echoed, while a ping without an id gets nothing.
TEST(HandleMcpRequest, AnswersByMethodAndEchoesTheIdUnlessThereIsNone) {
  struct Case {
    std::string request;
    std::string reply;
  };
  // The id comes back as a JSON value and not as the original text, so 1.50 returns as 1.5. The
  // protocol version in the answer stays the same whatever the client asks for. Notifications get
  // no reply even with an id, and neither do arrays or other messages that are not objects. A
  // method or tool name that is missing or not a string is treated as empty, hence the messages
  // that end after the colon.
  const std::vector<Case> cases{
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","id":1.50,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":{"k":[1]},"method":"ping"})", R"({"id":{"k":[1]},"jsonrpc":"2.0","result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", "(none)"},
      {R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
       R"({"id":"a","jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"marplune-queen","version":"0.15.2"}}})"},
      {R"({"jsonrpc":"2.0","id":7,"method":"resources/list"})",
       R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":7,"method":"Ping"})",
       R"({"error":{"code":-32601,"message":"Method not found: Ping"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":8})", R"({"error":{"code":-32601,"message":"Method not found: "},"id":8,"jsonrpc":"2.0"})"},
      {R"({"id":8,"method":5})", R"({"error":{"code":-32601,"message":"Method not found: "},"id":8,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","method":"resources/list"})", "(none)"},
      {R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})", "(none)"},
      {R"({"jsonrpc":"2.0","id":3,"method":"notifications/cancelled","params":{"requestId":1}})", "(none)"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "(none)"},
      {R"("ping")", "(none)"},
      {"null", "(none)"},
      {R"({"id":2,"method":"tools/call"})",
       R"({"error":{"code":-32603,"message":"Unknown tool: "},"id":2,"jsonrpc":"2.0"})"},
      {R"({"id":2,"method":"tools/call","params":{"name":5}})",
       R"({"error":{"code":-32603,"message":"Unknown tool: "},"id":2,"jsonrpc":"2.0"})"},
      {R"({"id":2,"method":"tools/call","params":{"name":"get_bee_status","arguments":{"bee_id":"zz"}}})",
       R"({"error":{"code":-32603,"message":"Process not found: zz"},"id":2,"jsonrpc":"2.0"})"},
      {R"({"id":2,"method":"tools/call","params":{"name":"kill_bee","arguments":{"bee_id":"a"}}})",
       R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\n  \"success\": true\n}","type":"text"}]}})"},
  };
  for (const auto& c : cases) {
    // A new harness for each row keeps the effects of one call, such as a kill, out of the next.
    testing::ToolHarness harness;
    EXPECT_EQ(reply_text(harness.services, c.request), c.reply) << c.request;
  }
}

TEST(HandleMcpRequest, ListsTheCatalogue) {
  testing::ToolHarness harness;
  const auto reply = handle_mcp_request(harness.services, Json::parse(R"({"id":1,"method":"tools/list"})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"]["tools"].size(), 8u);
  // The result holds the tools and nothing else, so the list is complete in one answer with no
  // cursor to a further page.
  EXPECT_EQ((*reply)["result"].size(), 1u);
}

// The tool runs before the id is looked at: a call without an id has all its effects.
TEST(HandleMcpRequest, AToolCallWithoutIdStillRunsAndMissingArgumentsAreAnEmptyObject) {
  testing::ToolHarness harness;
  harness.bees.add("a", std::nullopt);
  // No reply is given, so the recorded call on the next line is the only proof that the tool ran.
  EXPECT_FALSE(handle_mcp_request(
      harness.services,
      Json::parse(R"({"method":"tools/call","params":{"name":"kill_bee","arguments":{"bee_id":"a"}}})")));
  EXPECT_EQ(harness.bees.calls(), std::vector<std::string>{"kill a"});

  const auto listed = handle_mcp_request(
      harness.services, Json::parse(R"({"id":1,"method":"tools/call","params":{"name":"list_bees"}})"));
  ASSERT_TRUE(listed);
  // The list is returned as text inside the content, so an empty one is the two characters "[]"
  // and not an empty array.
  EXPECT_EQ((*listed)["result"]["content"][0]["text"], "[]");
}

// A tool's value reaches the client as a string of indented JSON with its keys in alphabetical
// order.
TEST(HandleMcpRequest, RendersToolValuesAsPrettySortedText) {
  testing::ToolHarness harness;
  harness.bees.add("a", "/w");
  const auto reply = handle_mcp_request(
      harness.services,
      Json::parse(R"({"id":1,"method":"tools/call","params":{"name":"get_bee_status","arguments":{"bee_id":"a"}}})"));
  ASSERT_TRUE(reply);
  // Fields without a value, here exitCode and group, are written as null and not left out, so a
  // client finds the same keys each time.
  EXPECT_EQ((*reply)["result"]["content"][0]["text"],
            "{\n  \"command\": \"cmd-a\",\n  \"exitCode\": null,\n  \"group\": null,\n  \"id\": \"a\",\n  \"name\": "
            "\"a-name\",\n  \"pid\": 100,\n  \"status\": \"running\",\n  \"workingDir\": \"/w\"\n}");
  // A successful result leaves the flag out altogether instead of setting it to false.
  EXPECT_FALSE((*reply)["result"].contains("isError"));
}

// Only calls of tools that start or kill processes or wait on the desktop leave the I/O threads;
// a name no tool has goes with them, so a tool added later is never answered on an I/O thread by
// accident.
TEST(McpRequestMayBlock, OnlyToolsThatSpawnKillOrNotifyMayBlock) {
  // The answer is true unless the tool is known to be quick. "List_bees" differs from a real tool
  // only in case and still counts as unknown, and so do a numeric name and a call with no params.
  // An unknown method is false because no tool runs for it, and so is an array, even one that
  // holds a spawn call, because arrays are not handled at all.
  const struct {
    const char* request;
    bool may_block;
  } cases[] = {
      {R"({"id":1,"method":"initialize","params":{}})", false},
      {R"({"id":1,"method":"ping"})", false},
      {R"({"id":1,"method":"tools/list"})", false},
      {R"({"method":"notifications/initialized"})", false},
      {R"({"id":1,"method":"no/such/method"})", false},
      {R"([{"id":1,"method":"tools/call","params":{"name":"spawn_bee"}}])", false},
      {R"({"id":1,"method":"tools/call","params":{"name":"list_bees"}})", false},
      {R"({"id":1,"method":"tools/call","params":{"name":"get_bee_status"}})", false},
      {R"({"id":1,"method":"tools/call","params":{"name":"read_output"}})", false},
      {R"({"id":1,"method":"tools/call","params":{"name":"write_input"}})", false},
      {R"({"id":1,"method":"tools/call","params":{"name":"spawn_bee"}})", true},
      {R"({"id":1,"method":"tools/call","params":{"name":"kill_bee"}})", true},
      {R"({"id":1,"method":"tools/call","params":{"name":"restart_bee"}})", true},
      {R"({"id":1,"method":"tools/call","params":{"name":"notify"}})", true},
      {R"({"id":1,"method":"tools/call","params":{"name":"List_bees"}})", true},
      {R"({"id":1,"method":"tools/call","params":{"name":7}})", true},
      {R"({"id":1,"method":"tools/call"})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mcp_request_may_block(Json::parse(c.request)), c.may_block) << c.request;
}

}  // namespace
}  // namespace marplune::mcp_server
