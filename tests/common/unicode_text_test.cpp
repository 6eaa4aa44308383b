#include "common/unicode_text.hpp"

#include <gtest/gtest.h>

namespace marplune {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  const struct {
    std::string text, trimmed, start_trimmed;
  } rows[] = {
      {" \t\r\n{}\r", "{}", "{}\r"},
      {" \t quab.yml \r", "quab.yml", "quab.yml \r"},
      {"\xC2\xA0\xE2\x80\x83x y\xE3\x80\x80\xC2\x85", "x y", "x y\xE3\x80\x80\xC2\x85"},
      {"\u3000main\u00a0", "main", "main\u00a0"},           // ideographic and no-break spaces
      {"\u2028x y\u2003", "x y", "x y\u2003"},              // line separator, em space; the inner blank stays
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // a zero-width space is no White_Space
      {"caf\u00e9", "caf\u00e9", "caf\u00e9"},
      {"\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF"},  // invalid UTF-8 is kept, not trimmed
      {" \xff ", "\xff", "\xff "},
      {" \n ", "", ""},
      {"", "", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(trim_white_space(row.text), row.trimmed) << row.text;
    EXPECT_EQ(trim_start_white_space(row.text), row.start_trimmed) << row.text;
  }
}

TEST(FullLowerCase, UsesTheFullMappingOutsideAnyLocale) {
  EXPECT_EQ(full_lower_case("CLAUDE Code"), "claude code");
  EXPECT_EQ(full_lower_case("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82");  // final sigma
  EXPECT_EQ(full_lower_case("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(full_lower_case("\xC4\xB0"), "i\xCC\x87");  // one capital, two characters in lower case
}

}  // namespace
}  // namespace marplune
