// JSON conventions of the core. Generic values (`Json`) keep object members sorted by key in
// ascending byte order; typed records are built as `OrderedJson` so they keep declared order.
// Text is compact for replies, events and payloads, pretty (two blanks) for files. Outside text is
// parsed with a nesting limit so hostile input cannot exhaust the stack.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "common/app_error.hpp"
#include "common/json_fwd.hpp"

namespace marplune {

// Deeper documents than this are refused; no file or message of this system nests near it.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses outside text into a generic value. The error text is the reader's message (it names the
// fault and where it is), or a note that the document nests too deeply.
std::expected<Json, std::string> parse_json(std::string_view text);
std::expected<OrderedJson, std::string> parse_ordered_json(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Replaces every invalid UTF-8 sequence by U+FFFD, so outside bytes can go into a JSON string.
std::string lossy_utf8(std::string_view bytes);

// A null JSON value for an absent optional, else the value.
template <typename J, typename T>
J optional_to_json(const std::optional<T>& value) {
  return value ? J(*value) : J(nullptr);
}

}  // namespace marplune
