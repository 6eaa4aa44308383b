/*
 * Splits text into lines, trims Unicode white space from both ends and decodes git's quoted paths.
 * Trimming works on whole code points decoded by ICU, so a multi-byte blank is removed entirely or
 * not at all. Lines and trimmed text are views into the caller's bytes and must not outlive them;
 * an unquoted path is a separate string.
 */
#include "commands/git_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace marplune::commands {
namespace {

// The code point that starts at `offset`, or nullopt for an invalid sequence.
std::optional<UChar32> code_point_at(std::string_view text, std::size_t offset, std::size_t& next) {
  // U8_NEXT reads at least one byte, so `offset` must lie inside the text. It moves the index past
  // what it read and sets a negative point for an ill-formed sequence.
  int32_t index = static_cast<int32_t>(offset);
  UChar32 point = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), point);
  next = static_cast<std::size_t>(index);
  if (point < 0) return std::nullopt;
  return point;
}

// The start of the last code point before `end`, stepping back over continuation bytes only.
std::size_t last_point_start(std::string_view text, std::size_t end) {
  // `end` must be at least 1. A UTF-8 code point has at most 4 bytes, so the search goes back no
  // further than end - 4; for "é" (C3 A9) it steps from A9 to C3.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

// An invalid sequence is not white space, so trimming stops there and keeps its bytes.
bool is_white(std::optional<UChar32> point) { return point && u_isUWhiteSpace(*point); }

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_white(code_point_at(text, begin, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  // Text that is all white space has already moved `begin` to the end, so this loop does not run
  // and the result is empty.
  while (end > begin) {
    const std::size_t start = last_point_start(text, end);
    std::size_t next = start;
    // The decoded point must end exactly at `end`. For a blank followed by a stray byte 80, the
    // step back lands on the blank, which ends one byte short; without this test the stray byte
    // would be cut off with it.
    if (!is_white(code_point_at(text, start, next)) || next != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::string> unquote_git_path(std::string_view printed) {
  if (printed.size() < 2 || !printed.starts_with('"')) return std::string(printed);
  if (!printed.ends_with('"')) return std::nullopt;
  const std::string_view body = printed.substr(1, printed.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // Only an escaped quote may stand inside the quotes.
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      name.push_back(c);
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '"': name.push_back('"'); break;
      case '\\': name.push_back('\\'); break;
      case 'a': name.push_back('\a'); break;
      case 'b': name.push_back('\b'); break;
      case 't': name.push_back('\t'); break;
      case 'n': name.push_back('\n'); break;
      case 'v': name.push_back('\v'); break;
      case 'f': name.push_back('\f'); break;
      case 'r': name.push_back('\r'); break;
      default: {
        // Octal escapes have exactly three digits, so "\30" at the end of the body is refused
        // before any byte past it is read.
        if (i + 2 >= body.size()) return std::nullopt;
        int value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          const char digit = body[i + k];
          if (digit < '0' || digit > '7') return std::nullopt;
          value = value * 8 + (digit - '0');
        }
        // "\377" is 255 and fits in a byte; "\400" is 256 and is refused.
        if (value > 0xFF) return std::nullopt;
        name.push_back(static_cast<char>(value));
        i += 2;
      }
    }
  }
  return name;
}

}  // namespace marplune::commands
