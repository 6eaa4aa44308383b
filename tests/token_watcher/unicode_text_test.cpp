/*
 * Compares trimming at both ends, trimming at the start and lowercasing with exact UTF-8 bytes, so
 * a result that looks equal but is encoded differently fails.
 */
#include "token_watcher/unicode_text.hpp"

#include <gtest/gtest.h>

namespace marplune::token_watcher {
namespace {

// In the second row U+00A0 and U+2003 go from the front, U+3000 and U+0085 from the end. The
// invalid byte 0xFF is no white space, so it shields the spaces inside it.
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
  EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");                 // dotted capital I expands
}

}  // namespace
}  // namespace marplune::token_watcher
