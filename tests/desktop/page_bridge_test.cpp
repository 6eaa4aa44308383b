/*
 * Checks how messages from the page are admitted, read and answered. An address is first reduced
 * to or compared with an origin; a message's text is then parsed into a token, a call key and a
 * command with its arguments, or into an error that keeps the key where one was given. The byte
 * tests carry the parsed arguments on into CommandArgs, which is where a command reads them. The
 * last tests cover the reply text and the references that name a channel.
 */
#include "desktop/page_bridge.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include "commands/command_args.hpp"

namespace marplune::desktop {
namespace {

TEST(PageBridge, OnlyTheAppsOwnOriginIsTrusted) {
  // The scheme and the whole host must match: a host that merely begins with localhost is refused,
  // and so is the right host under https. A path, a query or nothing at all may follow.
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
  // An address without a scheme and host has no origin, which is given as empty text.
  EXPECT_EQ(origin_of_url("about:blank"), "");
  EXPECT_TRUE(is_origin_uri("http://localhost:1420", "http://localhost:1420/src/main.tsx"));
  // The address begins with the full text of the origin, so a plain prefix comparison would accept
  // port 14200 as 1420.
  EXPECT_FALSE(is_origin_uri("http://localhost:1420", "http://localhost:14200/"));
  // Every string begins with the empty one, so an empty origin has to be refused explicitly;
  // otherwise the result for about:blank above would match any page.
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

std::string base64_of(const std::vector<std::uint8_t>& bytes) {
  // The length macro counts the terminating zero that sodium_bin2base64 writes: one byte needs
  // four characters and the zero, so 5. For no bytes it is 1, and the text ends up empty.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

// A byte list sent apart as Base64 reaches the command as the very bytes the page had, whatever
// their values and however the Base64 text ends.
TEST(PageBridge, ByteArgumentsReachTheCommandAsTheirBytes) {
  std::vector<std::uint8_t> every_value(256);
  for (std::size_t i = 0; i < every_value.size(); ++i) every_value[i] = static_cast<std::uint8_t>(255 - i);
  // Lengths 1, 2 and 3 end in two, one and no padding signs, and the empty list gives empty text.
  // The last list holds all 256 byte values, from 255 down to 0.
  for (const auto& sent : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0}, std::vector<std::uint8_t>{1, 2},
                           std::vector<std::uint8_t>{1, 2, 3}, every_value}) {
    // The Base64 text can be put between the quotes as it is, since its alphabet has no character
    // that JSON must escape.
    std::string message = R"({"token":"t","call":"k:1","cmd":"write_pty","args":{"beeId":"a/b"},"byteArgs":{"data":")";
    message.append(base64_of(sent)).append(R"("}})");
    auto call = parse_page_message(message);
    ASSERT_TRUE(call) << message;
    // CommandArgs sees only the arguments object, so this passes only if the parser has put the
    // entry from byteArgs beside beeId.
    const commands::CommandArgs args("write_pty", call->call.arguments, {"beeId", "data"});
    EXPECT_EQ(*args.text("beeId"), "a/b");
    auto bytes = args.bytes("data");
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, sent);
  }
}

TEST(PageBridge, IllFormedByteArgumentsAreAnsweredAsUnreadable) {
  // Each row breaks one rule: byteArgs is no object, args is no object, the value is no text, the
  // text is not Base64, its padding is missing, or the same key stands in both args and byteArgs.
  for (const char* rest : {
           R"("args":{},"byteArgs":[])",
           R"("args":[],"byteArgs":{"data":"AA=="})",
           R"("args":{},"byteArgs":{"data":7})",
           R"("args":{},"byteArgs":{"data":"not base64!"})",
           R"("args":{},"byteArgs":{"data":"AA"})",
           R"("args":{"data":[1]},"byteArgs":{"data":"AA=="})",
       }) {
    std::string message = R"({"token":"t","call":"k:9","cmd":"write_pty",)";
    message.append(rest).append("}");
    auto read = parse_page_message(message);
    ASSERT_FALSE(read) << rest;
    EXPECT_EQ(read.error().call_key, "k:9") << rest;
    EXPECT_TRUE(read.error().reason.starts_with("unreadable call: ")) << rest;
  }
}

// A message that names its call gets its refusal as the answer to that call; one that does not
// cannot be answered at all.
TEST(PageBridge, UnreadableCallsKeepTheirKeyWhenTheyNameOne) {
  // The first five rows give no usable key: the message is no object, is not JSON, or its call is
  // absent, empty or a number. The last three name their call but lack a text token or a command,
  // so the key must survive the failure.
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

TEST(PageBridge, RepliesAreScriptValues) {
  // A result is already JSON text and goes in as it stands, whereas an error is plain text that
  // has to be quoted and escaped, as its inner quotes show.
  EXPECT_EQ(reply_envelope(std::string("[1,2]")), R"({"ok":[1,2]})");
  EXPECT_EQ(reply_envelope(std::unexpected(std::string("Process not found: \"a\""))),
            R"({"err":"Process not found: \"a\""})");
}

TEST(PageBridge, ChannelReferencesNameANumber) {
  EXPECT_EQ(parse_channel_reference(Json("__CHANNEL__:42")), 42u);
  // The prefix is matched with its case, and all that follows must be digits: 4x is not read as 4,
  // and a bare prefix or a minus sign is refused.
  for (const Json& bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:4x"), Json("__channel__:4"), Json(4), Json(nullptr),
                          Json("__CHANNEL__:-1")}) {
    EXPECT_FALSE(parse_channel_reference(bad)) << bad.dump();
  }
}

}  // namespace
}  // namespace marplune::desktop
