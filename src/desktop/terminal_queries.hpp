// Picks the requests a program waits to have answered out of its terminal output: device
// attributes and status, mode and setting reports, colour and palette queries, the keyboard
// protocol and version queries; and what the user hears of a pane nobody looks at, its bell and
// the title it sets. That pane receives only these, so it answers and rings without parsing a
// flood into a widget. Sequences split across chunks are kept whole.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace marplune::desktop {

class TerminalQueryFilter {
 public:
  // The longest title passed on, in bytes of its text; a longer one is cut at a character. It
  // names a bee, which a few hundred characters do.
  static constexpr std::size_t kMaxTitleBytes = 1024;

  // Appends each request completed in `chunk` to `queries`, whole, in order, then one BEL when
  // the chunk rang the bell, then the last title it set (OSC 0 or 2, ended by BEL). Returns
  // whether any other byte went by (output the receiver did not see); a bell and a title change
  // nothing on the screen and do not count.
  bool take(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& queries);

 private:
  enum class State : std::uint8_t { Ground, Escape, Csi, String, StringEscape };
  void begin_escape();
  // The byte after an ESC; false when it begins no sequence that can hold a request.
  bool after_escape(std::uint8_t byte);
  void keep(std::uint8_t byte);
  // Ends the sequence being read; false when it was no request.
  bool finish(std::vector<std::uint8_t>& queries);
  // Ends the string being read at its terminator; false when it was neither a request nor a title.
  bool finish_string(std::vector<std::uint8_t>& queries, std::string_view terminator);
  bool is_query() const;
  bool is_title() const;

  State state_ = State::Ground;
  // The sequence being read, from its ESC on; none of the requests is long, so a longer
  // sequence is read to its end but never kept past this.
  std::vector<std::uint8_t> sequence_;
  std::size_t limit_ = 0;
  bool too_long_ = false;
  // Of the chunk being taken: whether it rang, and the last title it set, as passed on.
  bool rang_ = false;
  std::vector<std::uint8_t> title_;
};

}  // namespace marplune::desktop
