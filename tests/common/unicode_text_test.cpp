#include "common/unicode_text.hpp"

#include <gtest/gtest.h>

namespace marplune {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  const struct {
    std::string text, trimmed, start_trimmed;
  } rows[] = {
      {.text = " \t\r\n{}\r", .trimmed = "{}", .start_trimmed = "{}\r"},
      {.text = " \t quab.yml \r", .trimmed = "quab.yml", .start_trimmed = "quab.yml \r"},
      {.text = "\xC2\xA0\xE2\x80\x83x y\xE3\x80\x80\xC2\x85",
       .trimmed = "x y",
       .start_trimmed = "x y\xE3\x80\x80\xC2\x85"},
      // ideographic and no-break spaces
      {.text = "\u3000main\u00a0", .trimmed = "main", .start_trimmed = "main\u00a0"},
      // line separator, em space; the inner blank stays
      {.text = "\u2028x y\u2003", .trimmed = "x y", .start_trimmed = "x y\u2003"},
      // a zero-width space is no White_Space
      {.text = "\xE2\x80\x8Bx", .trimmed = "\xE2\x80\x8Bx", .start_trimmed = "\xE2\x80\x8Bx"},
      {.text = "caf\u00e9", .trimmed = "caf\u00e9", .start_trimmed = "caf\u00e9"},
      // invalid UTF-8 is kept, not trimmed
      {.text = "\xFF x \xFF", .trimmed = "\xFF x \xFF", .start_trimmed = "\xFF x \xFF"},
      {.text = " \xff ", .trimmed = "\xff", .start_trimmed = "\xff "},
      {.text = " \n ", .trimmed = "", .start_trimmed = ""},
      {.text = "", .trimmed = "", .start_trimmed = ""},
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
