/*
 * Runs get_git_changes against real folders and repositories and checks the file list, the diff
 * text and the totals it returns. A test first builds the work tree through GitRepo or TempDir,
 * then makes one call on its path and compares the result. Tracked changes come ahead of untracked
 * files in the list, and lists are compared in order. Untracked files get diff sections that
 * follow git's layout, but links, folders, binary files and oversized files are listed with zero
 * counts and no section.
 */
#include "commands/git/git_changes.hpp"

#include <gtest/gtest.h>

#include "commands/git/git_test_printers.hpp"

#include <filesystem>

#include "commands/git/git_test_repo.hpp"

namespace marplune::commands {
namespace {

using testing::GitRepo;
using testing::IsolatedGitEnvironment;

// Compares with the path as the reply spells it, so a name that git quotes has to be passed with
// its quotes and escapes. The pointer leads into `changes` and is valid only as long as that
// object; null means no entry has this path.
const GitFileChange* find_file(const GitChanges& changes, const std::string& path) {
  for (const auto& file : changes.files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

// Looks for the header line with the same path on both sides, so a renamed file is not found under
// either of its names. A quoted path is expected with its quotes after the "a/" and "b/".
bool has_section(const GitChanges& changes, const std::string& path) {
  return changes.diff.find("diff --git a/" + path + " b/" + path) != std::string::npos;
}

// Being outside a repository counts as a success with nothing to report, not as an error. No
// GitRepo is built here, so the test has to isolate git's configuration itself.
TEST(GitChanges, FolderOutsideAnyRepositoryGivesTheEmptyReply) {
  IsolatedGitEnvironment environment;
  marplune::testing::TempDir folder;
  folder.write("a.txt", "a\n");
  const auto changes = get_git_changes(folder.path().string());
  ASSERT_TRUE(changes);
  EXPECT_EQ(to_compact(to_ordered_json(*changes)),
            R"({"files":[],"diff":"","totalInsertions":0,"totalDeletions":0,"hasChanges":false})");
}

// The message repeats the path as it was given, blank included. An empty path is refused the same
// way and leaves nothing after the last blank.
TEST(GitChanges, MissingFolderIsAConfigError) {
  marplune::testing::TempDir folder;
  const std::string missing = (folder.path() / "gone dir").string();
  EXPECT_EQ(get_git_changes(missing).error().text(), "Config error: Directory not found: " + missing);
  EXPECT_EQ(get_git_changes("").error().text(), "Config error: Directory not found: ");
}

TEST(GitChanges, GitThatCannotBeStartedIsReportedAsSuch) {
  marplune::testing::TempDir folder;
  marplune::testing::TempDir empty_path;
  // PATH names a folder that exists but is empty, so looking up git fails. The queried folder
  // exists too, which keeps the error about the program and not about the folder.
  marplune::testing::ScopedEnv path("PATH", empty_path.path().string());
  EXPECT_EQ(get_git_changes(folder.path().string()).error().text(),
            "PTY error: Failed to run git: No such file or directory (os error 2)");
}

TEST(GitChanges, RepositoryWithoutCommitListsStagedAndUntrackedFiles) {
  GitRepo repo;
  repo.write("staged.txt", "s\n");
  repo.git({"add", "staged.txt"});
  repo.write("loose.txt", "l1\nl2\n");

  const auto changes = get_git_changes(repo.dir());
  ASSERT_TRUE(changes);
  // staged.txt holds one line but counts 0, because there is no commit to compare it with.
  // loose.txt gets its 2 from its own content, so the total below is 0 + 2.
  const std::vector<GitFileChange> expected{{"staged.txt", "added", 0, 0}, {"loose.txt", "untracked", 2, 0}};
  EXPECT_EQ(changes->files, expected);
  // Without HEAD both diff runs contribute nothing; only the untracked file's section is there.
  EXPECT_EQ(changes->diff,
            "\ndiff --git a/loose.txt b/loose.txt\nnew file mode 100644\n--- /dev/null\n+++ b/loose.txt\n"
            "@@ -0,0 +1,2 @@\n+l1\n+l2\n");
  EXPECT_EQ(changes->total_insertions, 2u);
  EXPECT_TRUE(changes->has_changes);
}

TEST(GitChanges, EveryKindOfChangeInOneRepository) {
  // The blank and the accented letter in the folder name check that the repository's own path
  // reaches git unchanged.
  GitRepo repo("my r\u00e9po");
  repo.write("edited.txt", "one\ntwo\nthree\n");
  repo.write("removed.txt", "bye\n");
  repo.write("before.txt", "moved content\n");
  // The length is given because the content starts with a NUL; built from the bare literal, the
  // string would end there and the file would be empty.
  repo.write("image.bin", std::string("\0\1\2\3", 4));
  repo.write("with space.txt", "a\n");
  repo.commit_all("first");

  // Replacing "two" by "2" counts as one insertion and one deletion, and "four" is a second
  // insertion: 2 and 1.
  repo.write("edited.txt", "one\n2\nthree\nfour\n");
  std::filesystem::remove(repo.path() / "removed.txt");
  // The content stays the same and the move is staged, so git can pair both names as one rename
  // with no changed lines.
  repo.git({"mv", "before.txt", "after.txt"});
  repo.write("image.bin", std::string("\0\11\10\7\6", 5));
  repo.write("with space.txt", "a\nb\n");
  repo.write("fresh.txt", "x\ny\nz\n");
  // The 16 bytes include NULs, which is enough for this untracked file to count as binary: 0
  // insertions and no section.
  repo.write("fresh image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));

  const auto changes = get_git_changes(repo.dir());
  ASSERT_TRUE(changes);
  // Both groups are ordered by the bare name, not by the quoted text: "with space.txt" comes after
  // removed.txt although a quote sorts before letters, and "fresh image.png" comes before
  // fresh.txt because a blank sorts before a dot.
  const std::vector<GitFileChange> expected{
      {"after.txt", "renamed", 0, 0},  // numstat names it "before.txt => after.txt"
      {"edited.txt", "modified", 2, 1},
      {"image.bin", "modified", 0, 0},  // binary: "-" counts
      {"removed.txt", "deleted", 0, 1},
      {"\"with space.txt\"", "modified", 1, 0},
      {"\"fresh image.png\"", "untracked", 0, 0},
      {"fresh.txt", "untracked", 3, 0},
  };
  EXPECT_EQ(changes->files, expected);
  EXPECT_NE(changes->diff.find("diff --git a/edited.txt b/edited.txt"), std::string::npos);
  EXPECT_NE(changes->diff.find("@@ -0,0 +1,3 @@\n+x\n+y\n+z\n"), std::string::npos);
  EXPECT_TRUE(has_section(*changes, "fresh.txt"));
  EXPECT_FALSE(has_section(*changes, "\"fresh image.png\""));
  // Insertions are 2 from edited.txt, 1 from "with space.txt" and 3 from fresh.txt. Deletions are
  // 1 from edited.txt and 1 from removed.txt; the rename and the binary files add nothing.
  EXPECT_EQ(changes->total_insertions, 6u);
  EXPECT_EQ(changes->total_deletions, 2u);
}

// The reply keeps git's quoted spelling, while the file on disk has the plain name. The insertion
// counts can only be right if the name was unquoted before reading: the two bytes of the accented
// letter arrive as the octal escapes \303\251.
TEST(GitChanges, UntrackedFilesWithQuotedNamesStillGetTheirSections) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  repo.write("my notes.md", "one\ntwo\n");
  repo.write("caf\u00e9.txt", "x\n");

  const auto changes = get_git_changes(repo.dir());
  ASSERT_TRUE(changes);
  ASSERT_NE(find_file(*changes, "\"my notes.md\""), nullptr);
  EXPECT_EQ(find_file(*changes, "\"my notes.md\"")->insertions, 2u);
  EXPECT_TRUE(has_section(*changes, "\"my notes.md\""));
  ASSERT_NE(find_file(*changes, "\"caf\\303\\251.txt\""), nullptr);
  EXPECT_EQ(find_file(*changes, "\"caf\\303\\251.txt\"")->insertions, 1u);
}

// git prints paths relative to the top of the work tree; reading them against a subfolder would
// find nothing (or the wrong file).
TEST(GitChanges, SubfolderOfTheRepositoryReadsUntrackedFilesFromTheTop) {
  GitRepo repo;
  repo.write("sub/kept.txt", "k\n");
  repo.commit_all("first");
  repo.write("top.txt", "t1\nt2\n");
  // The decoy has one line and the real top.txt has two, so the count of 2 below tells which of
  // them was read.
  repo.write("sub/top.txt", "a decoy of the same name\n");

  const auto changes = get_git_changes((repo.path() / "sub").string());
  ASSERT_TRUE(changes);
  ASSERT_NE(find_file(*changes, "top.txt"), nullptr);
  EXPECT_EQ(find_file(*changes, "top.txt")->insertions, 2u);
  EXPECT_NE(changes->diff.find("+++ b/top.txt\n@@ -0,0 +1,2 @@\n+t1\n+t2\n"), std::string::npos);
}

// An untracked link may point anywhere, a private key included; its target must never be read
// into the diff. Folders are listed with a trailing "/" and are not read either.
TEST(GitChanges, UntrackedLinksAndFoldersAreListedButNotRead) {
  GitRepo repo;
  marplune::testing::TempDir outside;
  const auto secret = outside.write("id_ed25519", "PRIVATE KEY\n");
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  // Following this link would copy the text of `secret` into the diff, which the search below
  // would find.
  std::filesystem::create_symlink(secret, repo.path() / "key-link");
  repo.write("folder/inner.txt", "i\n");

  const auto changes = get_git_changes(repo.dir());
  ASSERT_TRUE(changes);
  // The untracked folder is a single entry; inner.txt is not listed on its own.
  const std::vector<GitFileChange> expected{{"folder/", "untracked", 0, 0}, {"key-link", "untracked", 0, 0}};
  EXPECT_EQ(changes->files, expected);
  EXPECT_EQ(changes->diff.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(changes->diff, "");
}

TEST(GitChanges, AnUntrackedFileBeyondTheBoundIsListedWithoutItsContent) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  const auto huge = repo.write("huge.log", "line\n");
  // Growing the file to one byte past the limit makes it the smallest size that is too large.
  std::filesystem::resize_file(huge, kUntrackedFileLimit + 1);  // sparse, so cheap
  repo.write("small.log", "line\n");

  const auto changes = get_git_changes(repo.dir());
  ASSERT_TRUE(changes);
  ASSERT_NE(find_file(*changes, "huge.log"), nullptr);
  EXPECT_EQ(find_file(*changes, "huge.log")->insertions, 0u);
  EXPECT_FALSE(has_section(*changes, "huge.log"));
  // An oversized file does not keep the files after it from being read.
  EXPECT_TRUE(has_section(*changes, "small.log"));
}

TEST(GitChanges, NulBeyondTheProbeDoesNotMakeAFileBinary) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  // The first NUL stands at offset 9000, past the part that is probed, so the file counts as text
  // with two lines: the long one and "end". In early-nul.txt the NUL is the second byte, which
  // makes the file binary.
  repo.write("late-nul.txt", std::string(9000, 'a') + std::string(1, '\0') + "\nend\n");
  repo.write("early-nul.txt", std::string("a\0b\n", 4));

  const auto changes = get_git_changes(repo.dir());
  ASSERT_TRUE(changes);
  EXPECT_EQ(find_file(*changes, "late-nul.txt")->insertions, 2u);
  EXPECT_TRUE(has_section(*changes, "late-nul.txt"));
  EXPECT_EQ(find_file(*changes, "early-nul.txt")->insertions, 0u);
  EXPECT_FALSE(has_section(*changes, "early-nul.txt"));
}

}  // namespace
}  // namespace marplune::commands
