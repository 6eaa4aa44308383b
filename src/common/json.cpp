#include "common/json.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace marplune {
namespace {

// Brackets outside strings are counted before parsing, so a hostile document is refused
// before the recursive reader can exhaust the stack.
bool nests_too_deeply(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

template <typename J>
std::expected<J, std::string> parse_with_depth_limit(std::string_view text) {
  if (nests_too_deeply(text)) {
    return std::unexpected("document nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  try {
    return J::parse(text.begin(), text.end());
  } catch (const typename J::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace

std::string to_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string to_compact(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}
std::string to_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }
std::string to_pretty(const OrderedJson& value) {
  return value.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

std::expected<Json, std::string> parse_json(std::string_view text) { return parse_with_depth_limit<Json>(text); }
std::expected<OrderedJson, std::string> parse_ordered_json(std::string_view text) {
  return parse_with_depth_limit<OrderedJson>(text);
}

bool is_valid_utf8(std::string_view bytes) {
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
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

std::string lossy_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t min_code = 0;
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      min_code = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      min_code = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      min_code = 0x10000;
    }
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    if (length == 1) {
      out += bytes[i++];
      continue;
    }
    std::uint32_t code = lead & (0xFF >> (length + 1));
    std::size_t j = 1;
    for (; j < length && i + j < bytes.size(); ++j) {
      const auto next = static_cast<std::uint8_t>(bytes[i + j]);
      // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF,
      // so a bad second byte ends the ill-formed subsequence right after the lead byte.
      const std::uint8_t low = j == 1 && lead == 0xE0 ? 0xA0 : j == 1 && lead == 0xF0 ? 0x90 : 0x80;
      const std::uint8_t high = j == 1 && lead == 0xED ? 0x9F : j == 1 && lead == 0xF4 ? 0x8F : 0xBF;
      if (next < low || next > high) break;
      code = (code << 6) | (next & 0x3F);
    }
    const bool complete = j == length;
    if (!complete || code < min_code || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      // One replacement per maximal invalid prefix, as the Unicode standard recommends.
      out += kReplacement;
      i += std::max<std::size_t>(1, complete ? 1 : j);
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace marplune
