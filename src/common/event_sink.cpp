/*
 * Checks an event's name before handing it to deliver(); both emit overloads go through emit_text,
 * so they share this check.
 */
#include "common/event_sink.hpp"

#include <algorithm>

namespace marplune {

bool is_valid_event_name(std::string_view name) {
  // Explicit ranges keep the check independent of the locale.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Result<void> EventSink::emit_text(std::string_view name, std::string payload_json) {
  if (!is_valid_event_name(name)) {
    return fail(AppError::invalid_input("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`"));
  }
  return deliver(name, std::move(payload_json));
}

}  // namespace marplune
