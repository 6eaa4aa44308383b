/*
 * Checks the JSON and UTF-8 helpers: how values are written, how bad bytes are replaced or
 * detected, how parsing refuses input, and which event names are accepted. Writing tolerates
 * invalid UTF-8 by substituting U+FFFD, whereas the validity check reports it. Parse failures come
 * back as messages to inspect, not as exceptions.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include "common/event_sink.hpp"

namespace marplune {
namespace {

TEST(JsonText, CompactEscapesOnlyQuoteBackslashAndControls) {
  // Json sorts its keys by byte, so "Alpha" comes out before "zeta" although it was added later.
  Json value = Json::object();
  value["zeta"] = "a/b \"q\" \\ \b\f\n\r\t\x01 é";
  value["Alpha"] = 1;
  EXPECT_EQ(to_compact(value), R"({"Alpha":1,"zeta":"a/b \"q\" \\ \b\f\n\r\t\u0001 é"})");
}

TEST(JsonText, PrettyUsesTwoBlanksAndEmptyContainers) {
  // OrderedJson keeps insertion order, so "b" stays ahead of "a".
  OrderedJson value = OrderedJson::object();
  value["b"] = OrderedJson::array();
  value["a"] = OrderedJson::object();
  EXPECT_EQ(to_pretty(value), "{\n  \"b\": [],\n  \"a\": {}\n}");
}

TEST(JsonText, InvalidUtf8IsReplacedNotFatal) {
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  EXPECT_EQ(to_compact(Json("a\xff"
                            "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
  // A sequence cut short is replaced as one unit, so \xE2\x82 gives one U+FFFD. In \xED\xA0\x80
  // the second byte cannot follow the first, so each of the three bytes is replaced separately.
  const struct {
    std::string in, out;
  } rows[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x90\x9D", "\xF0\x9F\x90\x9D"},
  };
  for (const auto& row : rows) EXPECT_EQ(lossy_utf8(row.in), row.out) << row.in;
}

TEST(Utf8, ValidityAcceptsWellFormedTextOnly) {
  const struct {
    std::string bytes;
    bool valid;
  } rows[] = {
      {"", true},
      {std::string(64, 'a').append("\xC3\xA9").append(9, 'b'), true},
      {"\xF0\x9F\x90\x9D \xE2\x82\xAC", true},
      {std::string(17, 'a').append("\xFF"), false},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"abc\xE2\x82", false},       // cut short at the end
      {std::string("a\0b", 3), true},
  };
  for (const auto& row : rows) EXPECT_EQ(is_valid_utf8(row.bytes), row.valid) << ::testing::PrintToString(row.bytes);
}

TEST(JsonParse, RefusesDeepNestingWithoutRecursing) {
  const std::string deep(100000, '[');
  auto parsed = parse_json(deep);
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().find("nests deeper"), std::string::npos);
  EXPECT_TRUE(parse_json(std::string(100, '[') + std::string(100, ']')));
  // A thousand brackets inside a string are text and must not count as nesting.
  EXPECT_TRUE(parse_json(R"({"s":")" + std::string(1000, '[') + R"("})"));
}

TEST(JsonParse, ReportsTheReadersMessage) {
  auto parsed = parse_json("{");
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().find("line 1"), std::string::npos);
}

TEST(EventNames, OnlyLettersDigitsAndSeparators) {
  EXPECT_TRUE(is_valid_event_name("bee:status:proj/web_1-a"));
  EXPECT_FALSE(is_valid_event_name("bee:status:a b"));
  EXPECT_FALSE(is_valid_event_name("bee.status"));
  EXPECT_FALSE(is_valid_event_name(""));
  NullEventSink sink;
  // A refused name makes emit return false, even on a sink that has nowhere to send the event.
  EXPECT_FALSE(sink.emit("bad name", Json::object()));
  EXPECT_TRUE(sink.emit("metrics:update", Json::object()));
}

}  // namespace
}  // namespace marplune
