/*
 * Runs split_lines and unquote_git_path over tables of inputs and expected results, printing the
 * input of a row that fails.
 */
#include "commands/git/git_text.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

// Only a \r directly before \n is dropped, so "a\rb\n" stays one line. A final break opens no
// further line.
TEST(GitText, SplitLinesDropsTheCarriageReturnOfABreakOnly) {
  const struct {
    std::string text;
    std::vector<std::string_view> lines;
  } rows[] = {
      {"", {}},     {"a", {"a"}},         {"a\n", {"a"}}, {"a\r\nb", {"a", "b"}}, {"a\n\nb\n", {"a", "", "b"}},
      {"\n", {""}}, {"a\rb\n", {"a\rb"}},
  };
  for (const auto& row : rows) EXPECT_EQ(split_lines(row.text), row.lines) << row.text;
}

// Text without an opening and closing quote is the name itself. An unknown escape, a short octal
// or one above 255 (\777 is 511) gives nullopt.
TEST(GitText, UnquoteGitPathDecodesCEscapes) {
  const struct {
    std::string printed;
    std::optional<std::string> name;
  } rows[] = {
      {"plain.txt", "plain.txt"},
      {"a b.txt", "a b.txt"},
      {R"("a b.txt")", "a b.txt"},
      {R"("caf\303\251.txt")", "caf\u00e9.txt"},
      {R"("q\"uote\\x\t.txt")", "q\"uote\\x\t.txt"},
      {R"("new\nline")", "new\nline"},
      {R"("open)", std::nullopt},
      {R"("bad\q")", std::nullopt},
      {R"("short\30")", std::nullopt},
      {R"("big\777")", std::nullopt},
      {"\"", "\""},
  };
  for (const auto& row : rows) EXPECT_EQ(unquote_git_path(row.printed), row.name) << row.printed;
}

}  // namespace
}  // namespace marplune::commands
