// Reading an unsigned decimal number that must be the whole text, as kernel files (/proc, cgroup)
// and similar plain-text sources write them: no sign, no blanks, no trailing characters.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marplune {

// The number `text` spells, or nothing when it is empty, holds anything but digits, or overflows.
inline std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace marplune
