// Picks the requests a program waits to have answered out of its terminal output: device
// attributes and status, mode and setting reports, colour and palette queries, the keyboard
// protocol and version queries. A pane nobody looks at receives only these, so it answers them
// without parsing a flood into a widget. Sequences split across chunks are kept whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace marplune::desktop {

class TerminalQueryFilter {
 public:
  // Appends each request completed in `chunk` to `queries`, whole, in order. Returns whether any
  // other byte went by (output the receiver did not see).
  bool take(std::span<const std::uint8_t> chunk, std::vector<std::uint8_t>& queries);

 private:
  enum class State : std::uint8_t { Ground, Escape, Csi, String, StringEscape };
  void begin_escape();
  // The byte after an ESC; false when it begins no sequence that can hold a request.
  bool after_escape(std::uint8_t byte);
  void finish(std::vector<std::uint8_t>& queries);
  bool is_query() const;

  State state_ = State::Ground;
  // The sequence being read, from its ESC on; none of the requests is long, so a longer
  // sequence is read to its end but never kept past this.
  std::vector<std::uint8_t> sequence_;
  bool too_long_ = false;
};

}  // namespace marplune::desktop
