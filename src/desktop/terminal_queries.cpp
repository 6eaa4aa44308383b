#include "desktop/terminal_queries.hpp"

#include <algorithm>
#include <string_view>

namespace marplune::desktop {
namespace {

constexpr std::uint8_t kEsc = 0x1b;
constexpr std::uint8_t kBel = 0x07;
// The longest request kept: an OSC palette query with a three-digit index and its terminator.
constexpr std::size_t kMaxQueryBytes = 64;
// ESC ] 0 ; or ESC ] 2 ; begins a title.
constexpr std::size_t kTitlePrefixBytes = 4;

// How much of `text` ends on a whole UTF-8 character, for a text that was cut anywhere.
std::size_t whole_characters(std::span<const std::uint8_t> text) {
  std::size_t lead = text.size();
  while (lead > 0 && text.size() - lead < 4 && (text[lead - 1] & 0xc0) == 0x80) --lead;
  if (lead == 0) return text.size();
  const std::uint8_t first = text[lead - 1];
  const std::size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
  return text.size() - (lead - 1) >= length ? text.size() : lead - 1;
}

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
  limit_ = kMaxQueryBytes;
  too_long_ = false;
}

void TerminalQueryFilter::keep(std::uint8_t byte) {
  if (sequence_.size() < limit_) sequence_.push_back(byte);
  else too_long_ = true;
  if (sequence_.size() == kTitlePrefixBytes && is_title()) limit_ = kTitlePrefixBytes + kMaxTitleBytes;
}

bool TerminalQueryFilter::is_title() const {
  return sequence_.size() >= kTitlePrefixBytes && sequence_[1] == ']' && (sequence_[2] == '0' || sequence_[2] == '2') &&
         sequence_[3] == ';';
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

bool TerminalQueryFilter::finish(std::vector<std::uint8_t>& queries) {
  const bool query = is_query();
  if (query) queries.insert(queries.end(), sequence_.begin(), sequence_.end());
  state_ = State::Ground;
  sequence_.clear();
  return query;
}

bool TerminalQueryFilter::finish_string(std::vector<std::uint8_t>& queries, std::string_view terminator) {
  if (!is_title()) {
    for (const char byte : terminator) keep(static_cast<std::uint8_t>(byte));
    return finish(queries);
  }
  // Passed on ended by BEL, whatever ended it here, and cut at a character when it was cut.
  const std::span<const std::uint8_t> text = std::span(sequence_).subspan(kTitlePrefixBytes);
  const std::size_t kept = too_long_ ? whole_characters(text) : text.size();
  title_.assign(sequence_.begin(), sequence_.begin() + kTitlePrefixBytes);
  title_.insert(title_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept));
  title_.push_back(kBel);
  state_ = State::Ground;
  sequence_.clear();
  return true;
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
  for (const std::uint8_t byte : chunk) {
    switch (state_) {
      case State::Ground:
        if (byte == kEsc) begin_escape();
        else if (byte == kBel) rang_ = true;
        else other = true;
        break;
      case State::Escape:
        // A C0 control after ESC acts at once and the escape goes on, as in a CSI; CAN and SUB
        // (and ESC itself) are the escape's own business.
        if (byte == kBel) rang_ = true;
        else if (byte < 0x20 && byte != kEsc && byte != 0x18 && byte != 0x1a) other = true;
        else other = !after_escape(byte) || other;
        break;
      case State::Csi:
        if (byte == kEsc) {
          other = true;
          begin_escape();
        } else if (byte >= 0x40 && byte <= 0x7e) {
          keep(byte);
          other = !finish(queries) || other;
        } else if (byte >= 0x20) {
          keep(byte);
        } else if (byte == kBel) {
          rang_ = true;  // a C0 control inside a CSI acts at once
        } else {
          other = true;  // a C0 control inside a CSI acts at once and is no part of it
        }
        break;
      case State::String:
        if (byte == kBel) {
          other = !finish_string(queries, "\x07") || other;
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
          other = !finish_string(queries, "\x1b\\") || other;
        } else {
          // Any other escape ends the string unfinished and begins a sequence of its own.
          other = true;
          begin_escape();
          after_escape(byte);
        }
        break;
    }
  }
  if (rang_) queries.push_back(kBel);
  queries.insert(queries.end(), title_.begin(), title_.end());
  rang_ = false;
  title_.clear();
  return other;
}

}  // namespace marplune::desktop
