/*
 * Pins down what TerminalQueryFilter passes on from terminal output: requests, bells and window
 * titles, while text, colours and settings are held back and only flagged. take_all runs a text
 * through one filter in pieces and gathers the outcome in a Taken. The filter keeps its state
 * between pieces, so a sequence split across reads must come out as if it had arrived whole.
 */
#include "desktop/terminal_queries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marplune::desktop {
namespace {

struct Taken {
  std::string queries;
  // Set once a piece held something the filter did not pass on; a later piece without any does not
  // clear it.
  bool other = false;
};

// Feeds the text in pieces of `piece` bytes, so a request split across reads shows.
Taken take_all(const std::string& text, std::size_t piece) {
  // One filter and one output vector serve the whole text: a request begun in one piece is
  // finished in a later one, and take adds to what earlier pieces gave.
  TerminalQueryFilter filter;
  Taken taken;
  std::vector<std::uint8_t> queries;
  // `piece` must be above zero, or a text that is not empty would loop forever. The last piece may
  // be shorter: 5 bytes in pieces of 3 give 3 and 2.
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::string part = text.substr(at, piece);
    const std::vector<std::uint8_t> bytes(part.begin(), part.end());
    if (filter.take(bytes, queries)) taken.other = true;
  }
  taken.queries.assign(queries.begin(), queries.end());
  return taken;
}

TEST(TerminalQueryFilter, KeepsEachRequestWholeAndNothingElse) {
  // Titles come out ended by a bell whichever terminator they had, while colour queries keep their
  // own. Title text is kept up to 1024 bytes; an overlong colour query is dropped whole, and the
  // request after it still passes. Some literals are joined with + because \x07 directly followed
  // by c would be read as one longer hex escape.
  const struct {
    const char* what;
    std::string output;
    std::string queries;
    bool other;
  } cases[] = {
      {.what = "primary device attributes", .output = "\x1b[c", .queries = "\x1b[c", .other = false},
      {.what = "secondary device attributes", .output = "\x1b[>0c", .queries = "\x1b[>0c", .other = false},
      {.what = "status and cursor position",
       .output = "\x1b[5n\x1b[6n\x1b[?6n",
       .queries = "\x1b[5n\x1b[6n\x1b[?6n",
       .other = false},
      {.what = "a mode report", .output = "\x1b[?2004$p", .queries = "\x1b[?2004$p", .other = false},
      {.what = "version and keyboard flags", .output = "\x1b[>q\x1b[?u", .queries = "\x1b[>q\x1b[?u", .other = false},
      {.what = "colour queries, both terminators",
       .output = "\x1b]11;?\x07\x1b]4;1;?\x1b\\",
       .queries = "\x1b]11;?\x07\x1b]4;1;?\x1b\\",
       .other = false},
      {.what = "a setting report", .output = "\x1bP$qm\x1b\\", .queries = "\x1bP$qm\x1b\\", .other = false},
      {.what = "text and colours around a query",
       .output = "a\x1b[31mb\x1b[cc\x1b[0m",
       .queries = "\x1b[c",
       .other = true},
      {.what = "settings that ask nothing",
       .output = "\x1b[?1049h\x1b]1;icon\x07\x1b]11;#000000\x07\x1b[>1u\x1b[2J",
       .queries = "",
       .other = true},
      {.what = "a bell among text", .output = std::string("ab\x07") + "c", .queries = "\x07", .other = true},
      {.what = "a bell alone", .output = "\x07", .queries = "\x07", .other = false},
      {.what = "a bell inside a CSI", .output = "\x1b[3\x07m", .queries = "\x07", .other = true},
      {.what = "a bell inside an escape", .output = std::string("\x1b\x07") + "c", .queries = "\x07", .other = true},
      {.what = "a title with each terminator",
       .output = "\x1b]0;build\x07",
       .queries = "\x1b]0;build\x07",
       .other = false},
      {.what = "a title ended by ESC backslash",
       .output = "\x1b]2;test\x1b\\",
       .queries = "\x1b]2;test\x07",
       .other = false},
      {.what = "a title that is a question mark", .output = "\x1b]2;?\x07", .queries = "\x1b]2;?\x07", .other = false},
      {.what = "a title as long as kept",
       .output = "\x1b]2;" + std::string(1024, 't') + "\x07",
       .queries = "\x1b]2;" + std::string(1024, 't') + "\x07",
       .other = false},
      {.what = "a longer title, cut",
       .output = "\x1b]0;" + std::string(100000, 't') + "\x07",
       .queries = "\x1b]0;" + std::string(1024, 't') + "\x07",
       .other = false},
      {.what = "a string cut short by another escape", .output = "\x1b]11;?\x1b[c", .queries = "\x1b[c", .other = true},
      {.what = "a request too long to be one",
       .output = "\x1b]4;" + std::string(200, '1') + ";?\x07\x1b[c",
       .queries = "\x1b[c",
       .other = true},
      {.what = "a line feed inside a CSI", .output = "\x1b[\n5n", .queries = "\x1b[5n", .other = true},
      {.what = "a line feed inside an escape", .output = "\x1b\n[5n", .queries = "\x1b[5n", .other = true},
  };
  for (const auto& c : cases) {
    // Single bytes split a sequence at every point, and the full size delivers it whole; the
    // results must agree. That holds because no case has two bells or two titles, which are merged
    // per chunk and would depend on the piece size.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.output.size()}) {
      const Taken taken = take_all(c.output, piece);
      EXPECT_EQ(taken.queries, c.queries) << c.what << ", pieces of " << piece;
      EXPECT_EQ(taken.other, c.other) << c.what << ", pieces of " << piece;
    }
  }
}

// A title cut inside a character would reach the page as a broken one.
TEST(TerminalQueryFilter, CutsALongTitleAtAWholeCharacter) {
  std::string euros;
  for (int i = 0; i < 400; ++i) euros += "\u20ac";  // three bytes each: 1024 bytes end inside one
  const Taken taken = take_all("\x1b]2;" + euros + "\x07", 4096);
  // 341 characters take 1023 bytes; the 342nd would end at 1026, past the limit of 1024, so it is
  // left out entirely.
  EXPECT_EQ(taken.queries, "\x1b]2;" + euros.substr(0, 341 * 3) + "\x07");
}

TEST(TerminalQueryFilter, PassesOneBellAndTheLastTitleOfAChunkAfterItsRequests) {
  // The text fits in one piece of 4096, so it is one chunk. Its three free-standing bells become
  // one, the first title gives way to the second, and the request moves to the front although a
  // bell and a title came before it.
  const Taken taken = take_all("\x07\x1b]0;first\x07text\x07\x1b[c\x1b]2;second\x07\x07", 4096);
  EXPECT_EQ(taken.queries, "\x1b[c\x07\x1b]2;second\x07");
  EXPECT_TRUE(taken.other);
}

}  // namespace
}  // namespace marplune::desktop
