/*
 * Converts between bytes and Base64 text by table lookup, three bytes to four characters at a
 * time, with a shorter last group handled after the main loop. Both directions size their output
 * first and then write through a raw pointer, so the size formulas and the loops must stay in
 * step.
 */
#include "common/base64.hpp"

#include <array>

namespace marplune {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotBase64 = 0xff;

// The reverse of kAlphabet, built at compile time: 'A' gives 0, '/' gives 63, and '=' stays at
// kNotBase64.
constexpr std::array<std::uint8_t, 256> kSextets = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotBase64);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}();

// char may be signed; without the cast a byte from 0x80 up could become a negative index.
std::uint8_t sextet(char c) { return kSextets[static_cast<unsigned char>(c)]; }

}  // namespace

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* next = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    *next++ = kAlphabet[group >> 18];
    *next++ = kAlphabet[group >> 12 & 63];
    *next++ = kAlphabet[group >> 6 & 63];
    *next++ = kAlphabet[group & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    // The missing bytes count as zero: the single byte 0x4d gives sextets 19 and 16, so "TQ==".
    const std::uint32_t group = bytes[i] << 16 | (left == 2 ? bytes[i + 1] << 8 : 0);
    *next++ = kAlphabet[group >> 18];
    *next++ = kAlphabet[group >> 12 & 63];
    *next++ = left == 2 ? kAlphabet[group >> 6 & 63] : '=';
    *next++ = '=';
  }
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A non-empty text has at least four characters here, so size() - 2 is in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // Empty text gives an empty vector, not nullopt.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 - padding);
  std::uint8_t* next = bytes.data();
  const std::size_t whole_groups = padding == 0 ? text.size() / 4 : text.size() / 4 - 1;
  for (std::size_t group = 0; group < whole_groups; ++group) {
    const char* in = text.data() + group * 4;
    const std::uint8_t a = sextet(in[0]), b = sextet(in[1]), c = sextet(in[2]), d = sextet(in[3]);
    // A character outside the alphabet (padding included) sets the top bits no sextet has.
    if (((a | b | c | d) & 0xc0) != 0) return std::nullopt;
    *next++ = static_cast<std::uint8_t>(a << 2 | b >> 4);
    *next++ = static_cast<std::uint8_t>(b << 4 | c >> 2);
    *next++ = static_cast<std::uint8_t>(c << 6 | d);
  }
  if (padding > 0) {
    const char* in = text.data() + whole_groups * 4;
    const std::uint8_t a = sextet(in[0]), b = sextet(in[1]);
    const std::uint8_t c = padding == 1 ? sextet(in[2]) : 0;
    if (((a | b | c) & 0xc0) != 0) return std::nullopt;
    *next++ = static_cast<std::uint8_t>(a << 2 | b >> 4);
    // The bits of the last character that no byte takes must be zero, so each text decodes from
    // one encoding only.
    if (padding == 2) {
      // "TQ==" passes with b = 16; "TR==" has b = 17 and is refused.
      if ((b & 0x0f) != 0) return std::nullopt;
    } else {
      *next++ = static_cast<std::uint8_t>(b << 4 | c >> 2);
      if ((c & 0x03) != 0) return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace marplune
