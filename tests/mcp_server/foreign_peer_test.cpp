// The queen server runs commands as its own user, so another account of the same machine must
// get nothing from it: not a tool call, not a hook event, not a stream, not even an answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "mcp_server/loopback_http_client.hpp"
#include "mcp_server/mcp_server.hpp"
#include "mcp_tools/fake_tool_services.hpp"
#include "platform/peer_user.hpp"
#include "support/foreign_user_client.hpp"
#include "support/log_capture.hpp"
#include "support/recording_sink.hpp"

namespace marplune::mcp_server {
namespace {

using namespace std::chrono_literals;
using testing::post_text;

// A complete, valid call with an id. The same text is sent by the other user and later by our own,
// so the difference in outcome comes from the user and not from the request.
const std::string kSpawnCall =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"spawn_bee","arguments":)"
    R"({"name":"intruder","command":"id > intruder.txt"}}})";

// Runs in two halves against one server: first the other user tries each route while our session
// is open, then our own user sends the same kinds of request. The second half shows that the first
// was quiet because of the refusal, not because the requests or the fakes do nothing.
TEST(QueenServerPeers, AnotherLocalUserIsRefusedOnEveryRouteAndOurOwnUserIsServed) {
  // Connecting as another user needs a second account on the machine. Without one the test is
  // skipped with the reason, as nothing could be shown.
  const auto account = testing::unprivileged_account();
  if (!account) GTEST_SKIP() << "Needs a second local user: " << account.error();
  testing::LogCapture logs;
  auto bees = std::make_shared<testing::FakeBees>();
  auto events = std::make_shared<testing::RecordingSink>();
  const auto server = start_mcp_server({.bees = bees,
                                        .events = events,
                                        .notifier = std::make_shared<testing::FakeNotifier>(),
                                        .settings = std::make_shared<testing::FixedSettings>(),
                                        .clock = std::make_shared<testing::FixedClock>(),
                                        .sleeper = std::make_shared<testing::RecordingSleeper>(),
                                        .port_state = std::make_shared<McpPortState>(),
                                        .register_port = nullptr},
                                       {});
  ASSERT_NE(server, nullptr);
  const auto port = server->port();

  // Our own session, which the other user tries to post into.
  testing::SseStream ours(port);
  // The first event on a stream carries the target that posts for this session must use. The other
  // user is given this real target below, so a refusal there cannot be put down to an unknown
  // session.
  const auto endpoint = ours.next_event();
  ASSERT_TRUE(endpoint);
  const std::vector<std::pair<std::string, std::string>> routes{
      {"/sse", "GET /sse HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"/message", post_text(endpoint->data, kSpawnCall)},
      {"/mcp", post_text("/mcp", kSpawnCall)},
      {"/notify", post_text("/notify", R"({"title":"x","message":"from another user"})")},
      {"/rename", post_text("/rename", R"({"cwd":"/tmp","name":"taken over"})")},
  };
  for (const auto& [route, request] : routes) {
    testing::ForeignUserClient intruder(*account, port, request);
    // An empty result means that the connection was still open when the wait ended. That is
    // recorded as a failure for this route, and the loop goes on so that the other routes are
    // still tried.
    const auto reply = intruder.finish();
    if (!reply) {
      ADD_FAILURE() << route << ": the server left the connection open";
      continue;
    }
    // The connection itself must succeed. Otherwise the empty answer checked next would also be
    // seen with a server that could not be reached at all.
    EXPECT_TRUE(reply->connected) << route;
    EXPECT_EQ(reply->received, "") << route;
  }
  // Silence towards the client is not enough: a request could be carried out without an answer.
  // The fakes show that no tool ran and no hook event was sent on.
  EXPECT_TRUE(bees->calls().empty());
  EXPECT_TRUE(events->events().empty());
  // The one session is ours, so the other user's GET /sse opened none.
  EXPECT_EQ(server->session_count(), 1u);
  // A spawn call accepted on /message is answered on the session's stream, so a message here would
  // mean that the other user's post got through.
  EXPECT_FALSE(ours.next_event(100ms));
  const auto lines = logs.lines();
  // Five refused connections give one warning. This count takes in warnings of any text and the
  // next one matches the exact line, so together they rule out both repeats and other warnings.
  EXPECT_EQ(
      std::ranges::count_if(lines, [](const testing::LogLine& line) { return line.level == spdlog::level::warn; }), 1);
  EXPECT_EQ(
      std::ranges::count(lines, testing::LogLine{spdlog::level::warn, "marplune_lib::mcp_server",
                                                 "Queen MCP server refuses connections from user " +
                                                     std::to_string(account->uid) + ": only its own user (" +
                                                     std::to_string(platform::this_program_user()) + ") may connect"}),
      1);

  // The same requests from the program's own user reach their handlers.
  testing::SseStream second(port);
  EXPECT_EQ(second.status(), 200u);
  // On /message the post is only acknowledged with 202 and the result follows on the stream, while
  // /mcp below answers 200 on the same connection.
  EXPECT_EQ(testing::post(port, endpoint->data, kSpawnCall).status, 202u);
  const auto spawned_reply = ours.next_event();
  ASSERT_TRUE(spawned_reply);
  EXPECT_EQ(spawned_reply->event, "message");
  EXPECT_EQ(testing::post(port, "/mcp", kSpawnCall).status, 200u);
  // One call came through /message and one through /mcp. The count was zero after the refused
  // requests, so both belong to our own user.
  EXPECT_EQ(bees->calls().size(), 2u);
  EXPECT_EQ(testing::post(port, "/notify", R"({"title":"x","message":"ours"})").status, 200u);
  EXPECT_EQ(testing::post(port, "/rename", R"({"cwd":"/tmp","name":"ours"})").status, 200u);
  // Names are sorted before comparing, so the check is on which events were sent and how often,
  // not on their order: two spawns, one notify and one rename.
  std::vector<std::string> names;
  for (const auto& event : events->events()) names.push_back(event.name);
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"hook:notify", "hook:rename", "queen:bee-spawned", "queen:bee-spawned"}));
}

}  // namespace
}  // namespace marplune::mcp_server
