#include "desktop/terminal_queries.hpp"

#include <algorithm>
#include <string_view>

namespace marplune::desktop {
namespace {

constexpr std::uint8_t kEsc = 0x1b;
constexpr std::uint8_t kBel = 0x07;
// The longest request kept: an OSC palette query with a three-digit index and its terminator.
constexpr std::size_t kMaxQueryBytes = 64;

bool csi_is_query(std::string_view body) {
  // body: what follows ESC [, its final byte last.
  const char final_byte = body.back();
  const char prefix = body.size() > 1 && body.front() >= '<' && body.front() <= '?' ? body.front() : '\0';
  const char intermediate = body.size() > 1 ? body[body.size() - 2] : '\0';
  switch (final_byte) {
    case 'c':  // device attributes, primary, secondary and tertiary
    case 'n':  // device status and cursor position reports
      return intermediate != '$';
    case 'p':  // mode reports (DECRQM)
      return intermediate == '$';
    case 'q':  // the terminal's name and version
      return prefix == '>';
    case 'u':  // the keyboard protocol's flags
      return prefix == '?';
    default: return false;
  }
}

// body: what follows ESC ] or ESC P, up to its terminator.
bool osc_is_query(std::string_view body) {
  // A field of just "?" asks for a value: 10;? 11;? 12;? 4;N;?
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find(';', start), body.size());
    if (start > 0 && body.substr(start, end - start) == "?") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void TerminalQueryFilter::begin_escape() {
  state_ = State::Escape;
  sequence_.assign(1, kEsc);
  too_long_ = false;
}

bool TerminalQueryFilter::is_query() const {
  if (too_long_ || sequence_.size() < 3) return false;
  const std::string_view text(reinterpret_cast<const char*>(sequence_.data()), sequence_.size());
  if (text[1] == '[') return csi_is_query(text.substr(2));
  // Strings end with BEL or ESC backslash.
  const std::size_t terminator = text.back() == kBel ? 1 : 2;
  const std::string_view body = text.substr(2, text.size() - 2 - terminator);
  if (text[1] == ']') return osc_is_query(body);
  return body.starts_with("$q");  // a setting report (DECRQSS)
}

void TerminalQueryFilter::finish(std::vector<std::uint8_t>& queries) {
  if (is_query()) queries.insert(queries.end(), sequence_.begin(), sequence_.end());
  state_ = State::Ground;
  sequence_.clear();
}

bool TerminalQueryFilter::after_escape(std::uint8_t byte) {
  if (byte == kEsc) return true;  // ESC ESC: the second one begins the sequence
  if (byte != '[' && byte != ']' && byte != 'P') {
    state_ = State::Ground;
    sequence_.clear();
    return false;
  }
  sequence_.push_back(byte);
  state_ = byte == '[' ? State::Csi : State::String;
  return true;
}

bool TerminalQueryFilter::take(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& queries) {
  bool other = false;
  const auto keep = [&](std::uint8_t byte) {
    if (sequence_.size() < kMaxQueryBytes) sequence_.push_back(byte);
    else too_long_ = true;
  };
  for (const std::uint8_t byte : chunk) {
    switch (state_) {
      case State::Ground:
        if (byte == kEsc) begin_escape();
        else other = true;
        break;
      case State::Escape: other = !after_escape(byte) || other; break;
      case State::Csi:
        if (byte == kEsc) {
          other = true;
          begin_escape();
        } else if (byte >= 0x40 && byte <= 0x7e) {
          keep(byte);
          other = other || !is_query();
          finish(queries);
        } else if (byte >= 0x20) {
          keep(byte);
        } else {
          other = true;  // a C0 control inside a CSI acts at once and is no part of it
        }
        break;
      case State::String:
        if (byte == kBel) {
          keep(byte);
          other = other || !is_query();
          finish(queries);
        } else if (byte == kEsc) {
          state_ = State::StringEscape;
        } else if (byte == 0x18 || byte == 0x1a) {  // CAN and SUB end it unfinished
          other = true;
          state_ = State::Ground;
        } else {
          keep(byte);
        }
        break;
      case State::StringEscape:
        if (byte == '\\') {
          keep(kEsc);
          keep(byte);
          other = other || !is_query();
          finish(queries);
        } else {
          // Any other escape ends the string unfinished and begins a sequence of its own.
          other = true;
          begin_escape();
          after_escape(byte);
        }
        break;
    }
  }
  return other;
}

}  // namespace marplune::desktop
