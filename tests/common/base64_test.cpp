#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marplune {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(to_base64(bytes_of(plain)), encoded);
    EXPECT_EQ(from_base64(encoded), bytes_of(plain)) << encoded;
  }
}

TEST(Base64, EveryByteValueSurvivesAtEveryLengthAndAppendingKeepsWhatWasThere) {
  for (std::size_t length = 0; length <= 258; ++length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + length);
    std::string text = "prefix:";
    append_base64(text, bytes);
    ASSERT_TRUE(text.starts_with("prefix:"));
    EXPECT_EQ(from_base64(std::string_view(text).substr(7)), bytes) << length;
  }
}

TEST(Base64, RefusesAnythingButWholePaddedStandardText) {
  using namespace std::string_view_literals;
  for (const std::string_view text : {
           "Zg="sv,           // not a multiple of four
           "Zg"sv,            // padding left off
           "Zg=a"sv,          // padding before the end
           "Zm9v===="sv,      // a group of padding only
           "Z==="sv,          // too much padding
           "Zh=="sv,          // bits past the last byte
           "Zm9="sv,          // bits past the last byte
           "Zm9vYg==Zg=="sv,  // padding inside
           "Zm9v Yg="sv,      // a blank
           "Zm9v\nYg="sv,     // a line end
           "Zm-_"sv,          // the URL-safe alphabet
           "Zm\0v"sv,         // a NUL
       }) {
    EXPECT_EQ(from_base64(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace marplune
