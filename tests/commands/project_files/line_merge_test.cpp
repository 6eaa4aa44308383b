#include "commands/project_files/line_merge.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

TEST(MergeLines, KeepsBothSidesChangesWhereTheyTouchDifferentLines) {
  const struct {
    std::string name, base, ours, theirs;
    std::optional<std::string> merged;
  } rows[] = {
      {"only ours", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nc\n", "a\nB\nc\n"},
      {"only theirs", "a\nb\nc\n", "a\nb\nc\n", "a\nb\nC\n", "a\nb\nC\n"},
      {"apart", "a\nb\nc\nd\n", "A\nb\nc\nd\n", "a\nb\nc\nD\n", "A\nb\nc\nD\n"},
      {"both the same", "a\nb\n", "a\nX\n", "a\nX\n", "a\nX\n"},
      {"added at both ends", "a\n", "first\na\n", "a\nlast\n", "first\na\nlast\n"},
      {"one removes, one changes elsewhere", "a\nb\nc\nd\n", "a\nc\nd\n", "a\nb\nc\nD\n", "a\nc\nD\n"},
      {"from nothing", "", "ours\n", "", "ours\n"},
      {"line breaks kept", "a\r\nb\r\nc\r\nd", "a\r\nB\r\nc\r\nd", "a\r\nb\r\nc\r\nD", "a\r\nB\r\nc\r\nD"},
      {"the same line", "a\nb\nc\n", "a\nX\nc\n", "a\nY\nc\n", std::nullopt},
      {"next to each other", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nC\n", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(merge_lines(row.base, row.ours, row.theirs), row.merged) << row.name;
  }
}

}  // namespace
}  // namespace marplune::commands
