/*
 * Exercises the handling of a project file's entry in .gitignore, first as plain text and then on
 * disk. The three text functions are fed tables of strings: one tells whether the name is listed,
 * one returns the text with a line appended or nullopt, one returns the text without it. The check
 * and set functions then run on real temporary folders, with the file's bytes read back after each
 * change. Refusals are compared by their full error text, so wording and system error numbers are
 * part of what is pinned here.
 */
#include "commands/project_files/project_file_gitignore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/file_io.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

using marplune::testing::TempDir;

TEST(ProjectFileGitignore, OnlyTheTrimmedExactNameListsTheProjectFile) {
  // Each row is judged line by line: blanks and a carriage return around the name are dropped,
  // then the whole remainder must equal it. So " \t quab.yml\t " counts, while a leading slash, a
  // glob, a trailing comment or another letter case does not, even where git itself would ignore
  // the file.
  const struct {
    std::string text;
    bool listed;
  } rows[] = {
      {"quab.yml", true},        {"node_modules\r\nquab.yml\r\n", true},
      {" \t quab.yml\t ", true}, {"\u00a0quab.yml\u3000\n", true},  // Unicode blanks count as blanks
      {"/quab.yml\n", false},    {"quab.yaml\n", false},
      {"quab.y*\n", false},      {"quab.yml # the project file\n", false},
      {"Quab.yml\n", false},     {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(gitignore_lists_project_file(row.text), row.listed) << row.text;
}

TEST(ProjectFileGitignore, ListingAppendsOneLineAndKeepsTheRestByteForByte) {
  // A nullopt result means the name is already listed and there is nothing to write. Otherwise a
  // missing final break is supplied before the new line: "node_modules" becomes
  // "node_modules\nquab.yml\n". The added line ends in a bare \n even when the lines before it end
  // in \r\n.
  const struct {
    std::string text;
    std::optional<std::string> listed;
  } rows[] = {
      {"", "quab.yml\n"},
      {"node_modules", "node_modules\nquab.yml\n"},
      {"a\r\nb\r\n", "a\r\nb\r\nquab.yml\n"},
      {"a\n\n", "a\n\nquab.yml\n"},
      {"a\n  quab.yml  \nb", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(gitignore_listing_project_file(row.text), row.listed) << row.text;
}

TEST(ProjectFileGitignore, UnlistingKeepsTheOtherLinesEachEndedByABreak) {
  // Unlike listing, unlisting rebuilds the text line by line, so "a\r\nquab.yml\r\nc" gives
  // "a\nc\n": carriage returns go and the last line gains a break. Empty lines in between survive,
  // and every match is dropped, not just the first.
  const struct {
    std::string text, unlisted;
  } rows[] = {
      {"a\r\nquab.yml\r\nc", "a\nc\n"},
      {"quab.yml\n", ""},
      {" quab.yml \nquab.yml", ""},
      {"a\r\nb", "a\nb\n"},  // rewritten even with nothing removed
      {"a\n\nb\n", "a\n\nb\n"},
      {"/quab.yml\n", "/quab.yml\n"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(gitignore_without_project_file(row.text), row.unlisted) << row.text;
}

TEST(ProjectFileGitignore, CheckReadsTheFileDirectlyInTheFolder) {
  TempDir project;
  const std::string dir = project.path().string();
  EXPECT_EQ(check_gitignore_quab(dir), false);
  // An entry in a subfolder's .gitignore must not change the answer for the project folder.
  project.write("sub/.gitignore", "quab.yml\n");
  EXPECT_EQ(check_gitignore_quab(dir), false);
  project.write(".gitignore", "dist\n  quab.yml\t\n");
  EXPECT_EQ(check_gitignore_quab(dir), true);
  project.write(".gitignore", "/quab.yml\n");
  EXPECT_EQ(check_gitignore_quab(dir), false);

  // The byte \xe9 followed by a line break is not valid UTF-8, so the check fails although a later
  // line does list the name. Number 84 is EILSEQ on Linux.
  project.write(".gitignore", "caf\xe9\nquab.yml\n");
  EXPECT_EQ(check_gitignore_quab(dir).error().text(),
            "IO error: Invalid or incomplete multibyte or wide character (os error 84)");

  TempDir other;
  std::filesystem::create_directory(other.path() / ".gitignore");
  EXPECT_EQ(check_gitignore_quab(other.path().string()).error().text(), "IO error: Is a directory (os error 21)");
}

// A pipe in the project is not waited on, nor a huge file taken whole, by the check or the rewrite.
TEST(ProjectFileGitignore, APipeOrAFileLargerThanTheBoundIsRefusedUnread) {
  TempDir pipe_project;
  const auto pipe = pipe_project.path() / ".gitignore";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  TempDir huge_project;
  const auto huge = huge_project.write(".gitignore", "dist\n");
  std::filesystem::resize_file(huge, kGitignoreFileLimit + 1);  // sparse, so cheap
  // The huge file is one byte past the limit, 16777217 bytes, while the message quotes the limit
  // itself.
  const std::pair<std::string, std::string> rows[] = {
      {pipe_project.path().string(), "Invalid input: not a regular file"},
      {huge_project.path().string(), "Invalid input: larger than 16777216 bytes"},
  };
  for (const auto& [dir, error] : rows) {
    EXPECT_EQ(check_gitignore_quab(dir).error().text(), error) << dir;
    EXPECT_EQ(set_gitignore_quab(dir, true).error().text(), error) << dir;
  }
  EXPECT_EQ(std::filesystem::file_size(huge), kGitignoreFileLimit + 1) << "the file was left as it was";
}

TEST(ProjectFileGitignore, SetListsAndUnlistsOnDisk) {
  TempDir project;
  const std::string dir = project.path().string();
  const auto file = project.path() / ".gitignore";

  // Runs while the folder has no .gitignore yet, so it must come before the listing call below,
  // which creates one.
  ASSERT_TRUE(set_gitignore_quab(dir, false));
  EXPECT_FALSE(std::filesystem::exists(file)) << "unlisting must not create the file";

  ASSERT_TRUE(set_gitignore_quab(dir, true));
  EXPECT_EQ(*read_whole_file(file), "quab.yml\n");

  project.write(".gitignore", "node_modules");
  ASSERT_TRUE(set_gitignore_quab(dir, true));
  EXPECT_EQ(*read_whole_file(file), "node_modules\nquab.yml\n");

  // Already listed: the file is not written at all (it keeps its inode and its odd spacing).
  project.write(".gitignore", "a\r\n quab.yml \r\n");
  struct stat before {
  }, after{};
  ::stat(file.c_str(), &before);
  ASSERT_TRUE(set_gitignore_quab(dir, true));
  ::stat(file.c_str(), &after);
  // Replacing the file through a rename would give it a new inode, so an equal number shows that
  // this did not happen.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(*read_whole_file(file), "a\r\n quab.yml \r\n");

  project.write(".gitignore", "a\r\nquab.yml\r\nc");
  ASSERT_TRUE(set_gitignore_quab(dir, false));
  EXPECT_EQ(*read_whole_file(file), "a\nc\n");

  // Removing the sole entry leaves an empty file behind; the file is not deleted.
  project.write(".gitignore", "quab.yml");
  ASSERT_TRUE(set_gitignore_quab(dir, false));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(*read_whole_file(file), "");
}

TEST(ProjectFileGitignore, SetReportsUnreadableFilesAsIoErrors) {
  TempDir project;
  std::filesystem::create_directory(project.path() / ".gitignore");
  for (const bool ignore : {true, false}) {
    EXPECT_EQ(set_gitignore_quab(project.path().string(), ignore).error().text(),
              "IO error: Is a directory (os error 21)");
  }
  TempDir latin1;
  latin1.write(".gitignore", "caf\xe9\n");
  EXPECT_EQ(set_gitignore_quab(latin1.path().string(), true).error().kind(), AppError::Kind::Io);
  // The refused edit must leave the undecodable bytes exactly as they were.
  EXPECT_EQ(*read_whole_file(latin1.path() / ".gitignore"), "caf\xe9\n");
}

}  // namespace
}  // namespace marplune::commands
