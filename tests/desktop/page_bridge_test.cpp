#include "desktop/page_bridge.hpp"

#include <gtest/gtest.h>

namespace marplune::desktop {
namespace {

TEST(PageBridge, OnlyTheAppsOwnOriginIsTrusted) {
  const std::pair<const char*, bool> cases[] = {
      {"marplune://localhost/index.html", true},
      {"marplune://localhost", true},
      {"marplune://localhost/?x=1", true},
      {"marplune://localhost.evil.com/", false},
      {"marplune://other/index.html", false},
      {"https://localhost/", false},
      {"about:blank", false},
  };
  for (const auto& [uri, trusted] : cases) EXPECT_EQ(is_app_origin_uri(uri), trusted) << uri;
}

TEST(PageBridge, DevelopmentServerOriginIsMatchedWholeToo) {
  EXPECT_EQ(origin_of_url("http://localhost:1420/"), "http://localhost:1420");
  EXPECT_EQ(origin_of_url("http://localhost:1420"), "http://localhost:1420");
  EXPECT_EQ(origin_of_url("marplune://localhost/index.html?x"), "marplune://localhost");
  EXPECT_EQ(origin_of_url("about:blank"), "");
  EXPECT_TRUE(is_origin_uri("http://localhost:1420", "http://localhost:1420/src/main.tsx"));
  EXPECT_FALSE(is_origin_uri("http://localhost:1420", "http://localhost:14200/"));
  EXPECT_FALSE(is_origin_uri("", "http://localhost:1420/"));
}

TEST(PageBridge, ReadsCallsWithArgumentsOrABytePayload) {
  auto call = parse_page_message(R"({"token":"t","call":"k:1","cmd":"list_bees","args":{"x":1}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->token, "t");
  EXPECT_EQ(call->call_key, "k:1");
  EXPECT_EQ(call->call.command, "list_bees");
  EXPECT_EQ(call->call.arguments, Json::parse(R"({"x":1})"));
  auto bytes = parse_page_message(R"({"token":"t","call":"k:2","cmd":"write_pty","bytes":[1,2]})");
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(bytes->call.arguments);  // a byte payload: no arguments object
}

// A message that names its call gets its refusal as the answer to that call; one that does not
// cannot be answered at all.
TEST(PageBridge, UnreadableCallsKeepTheirKeyWhenTheyNameOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", ""},
      {"{", ""},
      {R"({"token":"t","cmd":"x"})", ""},
      {R"({"token":"t","call":"","cmd":"x"})", ""},
      {R"({"token":"t","call":7,"cmd":"x"})", ""},
      {R"({"call":"k:1","cmd":"x"})", "k:1"},
      {R"({"token":1,"call":"k:2","cmd":"x"})", "k:2"},
      {R"({"token":"t","call":"k:3"})", "k:3"},
  };
  for (const auto& [message, key] : cases) {
    auto read = parse_page_message(message);
    ASSERT_FALSE(read) << message;
    EXPECT_EQ(read.error().call_key, key) << message;
    EXPECT_TRUE(read.error().reason.starts_with("unreadable call: ")) << message;
  }
}

TEST(PageBridge, RepliesAndEventsAreScriptValues) {
  EXPECT_EQ(reply_envelope(std::string("[1,2]")), R"({"ok":[1,2]})");
  EXPECT_EQ(reply_envelope(std::unexpected(std::string("Process not found: \"a\""))),
            R"({"err":"Process not found: \"a\""})");
  EXPECT_EQ(event_script("bee:status:a/b", R"({"beeId":"a/b"})"),
            R"(window.__MARPLUNE__&&window.__MARPLUNE__.event("bee:status:a/b",{"beeId":"a/b"}))");
}

TEST(PageBridge, ChannelReferencesNameANumber) {
  EXPECT_EQ(parse_channel_reference(Json("__CHANNEL__:42")), 42u);
  for (const Json& bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:4x"), Json("__channel__:4"), Json(4), Json(nullptr),
                          Json("__CHANNEL__:-1")}) {
    EXPECT_FALSE(parse_channel_reference(bad)) << bad.dump();
  }
}

}  // namespace
}  // namespace marplune::desktop
