#include "common/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace marplune {
namespace {

const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

std::string full_lower_case(std::string_view utf8) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered;
}

std::string_view trim_start_white_space(std::string_view utf8) {
  while (!utf8.empty()) {
    // One sequence at a time through a window of at most four bytes keeps ICU's 32-bit indexes
    // safe on lines of any length.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, utf8.size()));
    std::int32_t length = 0;
    UChar32 code_point;
    U8_NEXT(bytes_of(utf8), length, window, code_point);
    // An invalid sequence is no white space: it ends the trim like any other character.
    if (code_point < 0 || !u_isUWhiteSpace(code_point)) break;
    utf8.remove_prefix(static_cast<std::size_t>(length));
  }
  return utf8;
}

std::string_view trim_white_space(std::string_view utf8) {
  utf8 = trim_start_white_space(utf8);
  while (!utf8.empty()) {
    const std::size_t window = std::min<std::size_t>(4, utf8.size());
    auto start = static_cast<std::int32_t>(window);
    UChar32 code_point;
    U8_PREV(bytes_of(utf8.substr(utf8.size() - window)), 0, start, code_point);
    if (code_point < 0 || !u_isUWhiteSpace(code_point)) break;
    utf8.remove_suffix(window - static_cast<std::size_t>(start));
  }
  return utf8;
}

}  // namespace marplune
