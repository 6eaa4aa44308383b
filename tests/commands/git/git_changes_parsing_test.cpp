/*
 * Tests the steps that turn git's text output into the reply about changed files, using strings
 * alone and no repository. Status output gives the list of files, numstat output then fills in
 * their line counts, and an untracked file gets a diff section made from its content. At the end
 * the totals are summed and the whole is written as JSON. The steps share the GitFileChange list,
 * so numstat has to be applied after the status has been parsed.
 */
#include "commands/git/git_changes_parsing.hpp"

#include <gtest/gtest.h>

#include "commands/git/git_test_printers.hpp"

namespace marplune::commands {
namespace {

// x is the index state and y the work tree state. Order decides where both say something: A in the
// index wins over D in the work tree (AD is added), while D there wins over M and R (MD and RD are
// deleted). States without a word of their own, such as C, T and UU, count as modified.
TEST(GitChangesParsing, StatusWordOfEachIndexAndWorkTreeState) {
  const struct {
    char x, y;
    std::string word;
  } rows[] = {
      {'?', '?', "untracked"}, {'?', 'D', "deleted"},  {'?', 'M', "modified"}, {'A', ' ', "added"},
      {'A', 'D', "added"},     {'A', 'M', "added"},    {'D', ' ', "deleted"},  {' ', 'D', "deleted"},
      {'M', 'D', "deleted"},   {'R', 'D', "deleted"},  {'R', ' ', "renamed"},  {'R', 'M', "renamed"},
      {'M', ' ', "modified"},  {' ', 'M', "modified"}, {'C', ' ', "modified"}, {'T', ' ', "modified"},
      {'U', 'U', "modified"},  {'!', '!', "modified"},
  };
  for (const auto& row : rows) EXPECT_EQ(status_word(row.x, row.y), row.word) << row.x << row.y;
}

// A rename keeps what follows the last arrow, so "a -> b -> c" gives c. Git's quotes and escapes
// stay in the path, a carriage return is cut off, and a last line without a break still counts.
TEST(GitChangesParsing, StatusLinesBecomeFilesInGitsOrder) {
  const std::string output =
      " M src/main.cpp\r\n"
      "R  old name.txt -> \"new name.txt\"\n"
      "R  a -> b -> c\n"
      "?? \"caf\\303\\251.txt\"\n"
      "?? build/\n"
      "AD\n"  // shorter than 4 bytes: skipped
      "\n"
      "A  x";
  const std::vector<GitFileChange> expected{
      {"src/main.cpp", "modified"},           {"\"new name.txt\"", "renamed"}, {"c", "renamed"},
      {"\"caf\\303\\251.txt\"", "untracked"}, {"build/", "untracked"},         {"x", "added"},
  };
  EXPECT_EQ(parse_porcelain_status(output), expected);
}

TEST(GitChangesParsing, NumstatCountsLandOnTheFirstFileOfThatPath) {
  std::vector<GitFileChange> files{
      {"a.txt", "modified"},   {"image.png", "modified"}, {"\"a b.txt\"", "modified"},
      {"big.txt", "modified"}, {"new.txt", "renamed"},    {"plus.txt", "modified"},
  };
  // Each count is read on its own: 4294967296 is one more than 32 bits can hold and becomes 0,
  // while the 7 beside it is kept. A dash or a lone plus also gives 0. A path that is not in the
  // list adds no entry.
  const std::string numstat =
      "3\t1\ta.txt\n"
      "-\t-\timage.png\n"           // binary
      "2\t0\ta b.txt\n"             // numstat does not quote a blank, status does
      "4294967296\t7\tbig.txt\n"    // does not fit 32 bits
      "1\t1\told.txt => new.txt\n"  // git's rename notation matches no listed path
      "+5\t+\tplus.txt\n"
      "9\t9\n"  // fewer than three parts
      "8\t8\tunlisted.txt\n";
  apply_numstat(numstat, files);
  const std::vector<GitFileChange> expected{
      {"a.txt", "modified", 3, 1},   {"image.png", "modified", 0, 0}, {"\"a b.txt\"", "modified", 2, 0},
      {"big.txt", "modified", 0, 7}, {"new.txt", "renamed", 0, 0},    {"plus.txt", "modified", 5, 0},
  };
  EXPECT_EQ(files, expected);

  apply_numstat("10\t20\ta.txt\textra\n", files);  // a later line for the same path overwrites
  EXPECT_EQ(files[0], (GitFileChange{"a.txt", "modified", 10, 20}));
}

TEST(GitChangesParsing, UntrackedTextFileBecomesANewFileSection) {
  // The carriage return after two does not reach the diff, and the final break ends the third line
  // without starting a fourth.
  const auto three = new_file_section("notes.txt", "one\ntwo\r\nthree\n");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->lines, 3u);
  EXPECT_EQ(three->text,
            "\ndiff --git a/notes.txt b/notes.txt\nnew file mode 100644\n--- /dev/null\n+++ b/notes.txt\n"
            "@@ -0,0 +1,3 @@\n+one\n+two\n+three\n");

  // No value in lines means that no section is made. The probe for a NUL covers the first 8192
  // bytes: after 8191 letters the NUL is the last byte looked at, after 8192 it is just outside.
  const struct {
    std::string content;
    std::optional<std::uint32_t> lines;
  } rows[] = {
      {"", 0u},
      {"no final break", 1u},
      {"a\n\n", 2u},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), std::nullopt},       // NUL near the start: binary
      {std::string(8191, 'a') + std::string(1, '\0'), std::nullopt},  // last byte of the probe
      {std::string(8192, 'a') + std::string(1, '\0') + "\n", 1u},     // NUL after the probe: text
      {"caf\xe9\n", std::nullopt},                                    // Latin-1, not UTF-8
  };
  for (const auto& row : rows) {
    const auto section = new_file_section("f", row.content);
    ASSERT_EQ(section.has_value(), row.lines.has_value()) << row.content.size();
    if (section) {
      EXPECT_EQ(section->lines, *row.lines);
    }
  }
  // An empty file still gets a hunk header, with start 1 and count 0.
  EXPECT_TRUE(new_file_section("empty", "")->text.ends_with("@@ -0,0 +1,0 @@\n"));
}

// Totals are 32-bit and wrap around: 4294967295 + 2 is 4294967297, which leaves 1 after taking
// away 4294967296.
TEST(GitChangesParsing, ReplyKeepsDeclaredKeyOrderAndTotalsWrap) {
  GitChanges changes;
  changes.files = {{"a", "modified", 4294967295u, 1}, {"b", "untracked", 2, 0}};
  changes.diff = "d";
  compute_totals(changes);
  EXPECT_EQ(changes.total_insertions, 1u);
  EXPECT_EQ(to_compact(to_ordered_json(changes)),
            R"({"files":[{"path":"a","status":"modified","insertions":4294967295,"deletions":1},)"
            R"({"path":"b","status":"untracked","insertions":2,"deletions":0}],)"
            R"("diff":"d","totalInsertions":1,"totalDeletions":1,"hasChanges":true})");

  GitChanges empty;
  compute_totals(empty);
  EXPECT_EQ(to_compact(to_ordered_json(empty)),
            R"({"files":[],"diff":"","totalInsertions":0,"totalDeletions":0,"hasChanges":false})");
}

}  // namespace
}  // namespace marplune::commands
