#include "token_watcher/unicode_text.hpp"

#include <gtest/gtest.h>

namespace marplune::token_watcher {
namespace {

TEST(IsUtf8, AcceptsWellFormedTextOnly) {
  const struct {
    std::string bytes;
    bool valid;
  } rows[] = {
      {"", true},
      {std::string(64, 'a') + "\xC3\xA9" + std::string(9, 'b'), true},
      {"\xF0\x9F\x90\x9D \xE2\x82\xAC", true},
      {std::string(17, 'a') + "\xFF", false},
      {"\xC0\xAF", false},               // overlong "/"
      {"\xED\xA0\x80", false},           // a surrogate
      {"\xF4\x90\x80\x80", false},       // past U+10FFFF
      {"abc\xE2\x82", false},            // cut short at the end
      {std::string("a\0b", 3), true},
  };
  for (const auto& row : rows) EXPECT_EQ(is_utf8(row.bytes), row.valid) << testing::PrintToString(row.bytes);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  const struct {
    std::string text, trimmed, start_trimmed;
  } rows[] = {
      {" \t\r\n{}\r", "{}", "{}\r"},
      {"\xC2\xA0\xE2\x80\x83x y\xE3\x80\x80\xC2\x85", "x y", "x y\xE3\x80\x80\xC2\x85"},
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // a zero-width space is no White_Space
      {"\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF"},
      {" \n ", "", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(trim_white_space(row.text), row.trimmed) << row.text;
    EXPECT_EQ(trim_start_white_space(row.text), row.start_trimmed) << row.text;
  }
}

TEST(ToLowerFull, UsesTheFullMappingOutsideAnyLocale) {
  EXPECT_EQ(to_lower_full("CLAUDE Code"), "claude code");
  EXPECT_EQ(to_lower_full("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // final sigma
  EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");                // dotted capital I expands
}

}  // namespace
}  // namespace marplune::token_watcher
