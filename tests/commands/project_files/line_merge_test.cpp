/*
 * Runs merge_lines over a table of three-way merges of base, ours and theirs, where nullopt stands
 * for a conflict.
 */
#include "commands/project_files/line_merge.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

// Changes merge only with an unchanged line between them: in "apart" b and c separate A from D,
// while in "next to each other" B and C touch and conflict. The same change on both sides is taken
// once. Lines keep their own breaks, so \r\n and a missing final break survive.
TEST(MergeLines, KeepsBothSidesChangesWhereTheyTouchDifferentLines) {
  const struct {
    std::string name, base, ours, theirs;
    std::optional<std::string> merged;
  } rows[] = {
      {.name = "only ours", .base = "a\nb\nc\n", .ours = "a\nB\nc\n", .theirs = "a\nb\nc\n", .merged = "a\nB\nc\n"},
      {.name = "only theirs", .base = "a\nb\nc\n", .ours = "a\nb\nc\n", .theirs = "a\nb\nC\n", .merged = "a\nb\nC\n"},
      {.name = "apart",
       .base = "a\nb\nc\nd\n",
       .ours = "A\nb\nc\nd\n",
       .theirs = "a\nb\nc\nD\n",
       .merged = "A\nb\nc\nD\n"},
      {.name = "both the same", .base = "a\nb\n", .ours = "a\nX\n", .theirs = "a\nX\n", .merged = "a\nX\n"},
      {.name = "added at both ends",
       .base = "a\n",
       .ours = "first\na\n",
       .theirs = "a\nlast\n",
       .merged = "first\na\nlast\n"},
      {.name = "one removes, one changes elsewhere",
       .base = "a\nb\nc\nd\n",
       .ours = "a\nc\nd\n",
       .theirs = "a\nb\nc\nD\n",
       .merged = "a\nc\nD\n"},
      {.name = "from nothing", .base = "", .ours = "ours\n", .theirs = "", .merged = "ours\n"},
      {.name = "line breaks kept",
       .base = "a\r\nb\r\nc\r\nd",
       .ours = "a\r\nB\r\nc\r\nd",
       .theirs = "a\r\nb\r\nc\r\nD",
       .merged = "a\r\nB\r\nc\r\nD"},
      {.name = "the same line",
       .base = "a\nb\nc\n",
       .ours = "a\nX\nc\n",
       .theirs = "a\nY\nc\n",
       .merged = std::nullopt},
      {.name = "next to each other",
       .base = "a\nb\nc\n",
       .ours = "a\nB\nc\n",
       .theirs = "a\nb\nC\n",
       .merged = std::nullopt},
  };
  // Results are compared as optionals, so a conflict that was merged anyway fails just like a
  // wrong text.
  for (const auto& row : rows) {
    EXPECT_EQ(merge_lines(row.base, row.ours, row.theirs), row.merged) << row.name;
  }
}

}  // namespace
}  // namespace marplune::commands
