// Base64 (the standard alphabet, with padding) for the bytes that cross the page bridge and the
// queen's server: terminal output on its way to the page, pasted input on its way back. These
// run on the window's main loop for every batch of output and every large write, where a
// constant-time codec made for secrets cost several times the work; nothing here is secret.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marplune {

// Appends the Base64 text of `bytes` to `out`.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

inline std::string to_base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

// The Base64 text of a string's bytes.
inline std::string to_base64(std::string_view bytes) {
  return to_base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The bytes `text` encodes, or nothing unless it is whole Base64: a multiple of four characters of
// the standard alphabet, padding only at its end, and no bits set past the last byte.
std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text);

}  // namespace marplune
