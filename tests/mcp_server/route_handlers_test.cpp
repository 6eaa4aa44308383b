/*
 * Checks the HTTP handlers by calling them directly, with no socket or server behind them. One
 * route returns the JSON-RPC reply in its own HTTP reply; the session route answers with an empty
 * 202 and puts the reply into the outbox of the stream that the query names. The two hook handlers
 * turn an accepted body into one event on a recording sink.
 */
#include "mcp_server/route_handlers.hpp"

#include <gtest/gtest.h>

#include "mcp_tools/fake_tool_services.hpp"
#include "support/recording_sink.hpp"

namespace marplune::mcp_server {
namespace {

class CollectingOutbox final : public SseOutbox {
 public:
  void send(std::string compact_json) override { sent.push_back(std::move(compact_json)); }
  std::vector<std::string> sent;
};

TEST(McpPost, AReplyIs200AndNoReplyIs202WithAnEmptyObject) {
  testing::ToolHarness harness;
  EXPECT_EQ(mcp_post_handler(harness.services, Json::parse(R"({"id":1,"method":"ping"})")),
            (HttpReply{200, "application/json", R"({"id":1,"jsonrpc":"2.0","result":{}})", {}}));
  EXPECT_EQ(mcp_post_handler(harness.services, Json::parse(R"({"method":"notifications/initialized"})")),
            (HttpReply{202, "application/json", "{}", {}}));
  // An array gets no reply even when it holds a valid ping: it is answered like a notification,
  // not unpacked.
  EXPECT_EQ(mcp_post_handler(harness.services, Json::parse(R"([{"id":1,"method":"ping"}])")).status, 202u);
}

TEST(MessagePost, RunsOnlyForAnOpenSessionAndQueuesTheReplyThere) {
  testing::ToolHarness harness;
  harness.bees.add("a", std::nullopt);
  SessionTable sessions;
  const auto outbox = std::make_shared<CollectingOutbox>();
  const auto other = std::make_shared<CollectingOutbox>();
  const auto id = sessions.open(outbox);
  // The second stream is there to show at the end that a reply does not reach a session the query
  // did not name.
  ASSERT_TRUE(sessions.open(other));
  ASSERT_TRUE(id);
  const auto kill =
      Json::parse(R"({"id":9,"method":"tools/call","params":{"name":"kill_bee","arguments":{"bee_id":"a"}}})");

  EXPECT_EQ(message_handler(harness.services, sessions, {}, kill).status, 400u);
  // The query key is matched with its case: "sessionid" counts as missing, hence 400 and not 404,
  // although the id itself is open.
  EXPECT_EQ(message_handler(harness.services, sessions, {{"sessionid", *id}}, kill).status, 400u);
  // An unknown session runs no tool: its result would have nowhere to go.
  EXPECT_EQ(message_handler(harness.services, sessions, {{"sessionId", "unknown"}}, kill).status, 404u);
  EXPECT_TRUE(harness.bees.calls().empty());

  EXPECT_EQ(message_handler(harness.services, sessions, {{"sessionId", *id}}, kill), empty_reply(202));
  EXPECT_EQ(harness.bees.calls(), std::vector<std::string>{"kill a"});
  EXPECT_EQ(message_handler(harness.services, sessions, {{"sessionId", *id}},
                            Json::parse(R"({"method":"notifications/initialized"})"))
                .status,
            202u);
  // Two posts were accepted but one message is queued, since a notification has no reply to
  // deliver.
  ASSERT_EQ(outbox->sent.size(), 1u);
  EXPECT_EQ(outbox->sent[0],
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"{\n  \"success\": true\n}","type":"text"}]}})");
  EXPECT_TRUE(other->sent.empty());
}

TEST(NotifyHook, DefaultsApplyOnlyToMissingOrMistypedMembers) {
  struct Case {
    std::string body;
    std::string payload;
  };
  // An empty title is a string and stays empty, while 5 is no string and gives way to "Marplune".
  // A body that is an array has no members, so both defaults apply.
  const std::vector<Case> cases{
      {"{}", R"({"body":"","title":"Marplune"})"},
      {R"({"title":"","body":"b"})", R"({"body":"b","title":""})"},
      {R"({"title":5})", R"({"body":"","title":"Marplune"})"},
      {R"([1,2])", R"({"body":"","title":"Marplune"})"},
      {R"({"title":"T","body":{"x":1}})", R"({"body":"","title":"T"})"},
  };
  for (const auto& c : cases) {
    testing::RecordingSink events;
    EXPECT_EQ(notify_hook_handler(events, Json::parse(c.body)), empty_reply(200)) << c.body;
    ASSERT_EQ(events.events().size(), 1u) << c.body;
    EXPECT_EQ(events.events()[0].name, "hook:notify");
    EXPECT_EQ(to_compact(events.events()[0].json()), c.payload) << c.body;
  }
}

TEST(RenameHook, NeedsTwoNonEmptyStrings) {
  struct Case {
    std::string body;
    unsigned status;
  };
  // The name is tested for emptiness without trimming, so a single blank passes. A number for cwd
  // is refused just like a missing one.
  const std::vector<Case> cases{
      {R"({"cwd":"/p","name":"Fix bug"})", 200}, {R"({"cwd":"/p","name":" "})", 200},
      {R"({"cwd":"/p","name":""})", 400},        {R"({"name":"x"})", 400},
      {R"({"cwd":3,"name":"x"})", 400},          {"[]", 400},
  };
  for (const auto& c : cases) {
    testing::RecordingSink events;
    EXPECT_EQ(rename_hook_handler(events, Json::parse(c.body)).status, c.status) << c.body;
    // A refused body must leave no event behind, so the count is checked for the 400 rows too.
    EXPECT_EQ(events.events().size(), c.status == 200 ? 1u : 0u) << c.body;
    if (c.status == 200) {
      EXPECT_EQ(events.events()[0].name, "hook:rename");
      EXPECT_EQ(events.events()[0].json(), Json::parse(c.body));
    }
  }
}

}  // namespace
}  // namespace marplune::mcp_server
