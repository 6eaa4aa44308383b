#include "token_watcher/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace marplune::token_watcher {
namespace {

const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

std::int32_t length_of(std::string_view text) { return static_cast<std::int32_t>(text.size()); }

}  // namespace

bool is_utf8(std::string_view bytes) {
  const std::uint8_t* data = bytes_of(bytes);
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    if (size - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    if (data[at] < 0x80) {
      ++at;
      continue;
    }
    // U8_NEXT checks one sequence by the Unicode rules and yields a negative value if it is bad;
    // it sees at most one sequence's four bytes, so its 32-bit indexes never overflow.
    std::int32_t length = 0;
    UChar32 code_point;
    U8_NEXT(data + at, length, static_cast<std::int32_t>(std::min<std::size_t>(4, size - at)), code_point);
    if (code_point < 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

std::string to_lower_full(std::string_view utf8) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), length_of(utf8)))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered;
}

std::string_view trim_start_white_space(std::string_view utf8) {
  const std::uint8_t* bytes = bytes_of(utf8);
  const std::int32_t length = length_of(utf8);
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 code_point;
    U8_NEXT(bytes, next, length, code_point);
    // An invalid sequence is no white space: it ends the trim like any other character.
    if (code_point < 0 || !u_isUWhiteSpace(code_point)) break;
    start = next;
  }
  return utf8.substr(static_cast<std::size_t>(start));
}

std::string_view trim_white_space(std::string_view utf8) {
  const std::string_view rest = trim_start_white_space(utf8);
  const std::uint8_t* bytes = bytes_of(rest);
  std::int32_t end = length_of(rest);
  while (end > 0) {
    std::int32_t previous = end;
    UChar32 code_point;
    U8_PREV(bytes, 0, previous, code_point);
    if (code_point < 0 || !u_isUWhiteSpace(code_point)) break;
    end = previous;
  }
  return rest.substr(0, static_cast<std::size_t>(end));
}

}  // namespace marplune::token_watcher
