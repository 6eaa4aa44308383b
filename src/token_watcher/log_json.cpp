#include "token_watcher/log_json.hpp"

#include <string.h>

#include "common/json.hpp"

namespace marplune::token_watcher {

std::optional<Json> parse_log_line(std::string_view line) {
  auto parsed = parse_json(line);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

const Json* find_path(const Json& document, std::initializer_list<std::string_view> keys) {
  const Json* value = &document;
  for (const std::string_view key : keys) {
    if (!value->is_object()) return nullptr;
    const auto member = value->find(key);
    if (member == value->end()) return nullptr;
    value = &*member;
  }
  return value;
}

std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // "-0" is read as a signed zero.
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) return 0;
  return std::nullopt;
}

namespace {

// glibc's memmem stays linear on text full of the word's first letter, where find() is not.
bool contains(std::string_view text, std::string_view word) {
  return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

}  // namespace

bool may_mention(std::string_view line, std::string_view word) { return contains(line, word) || contains(line, "\\u"); }

}  // namespace marplune::token_watcher
