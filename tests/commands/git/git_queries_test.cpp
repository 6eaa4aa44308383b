/*
 * Checks the branch, branch list, remote address and switch functions against real repositories
 * brought into one state after another. Read-only queries answer with empty values where there is
 * no repository, while a git that cannot be started is an error. The switch tests compare both the
 * error text and what is left on disk, since a refused switch must leave the branch and the user's
 * edits as they were.
 */
#include "commands/git/git_queries.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "commands/git/git_test_repo.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"

namespace marplune::commands {
namespace {

using testing::GitRepo;
using testing::IsolatedGitEnvironment;

// Turns a success into a fixed text, so a call that unexpectedly works shows up as a failed
// comparison instead of an access to an error that is not there.
template <typename T>
std::string error_text(const Result<T>& result) {
  return result ? std::string("(no error)") : result.error().text();
}

TEST(GitQueries, FolderOutsideAnyRepositoryGivesEmptyReplies) {
  IsolatedGitEnvironment environment;
  marplune::testing::TempDir folder;
  const std::string dir = folder.path().string();
  // hasUpstream is left out, not set to false, when there is no branch to speak of. The same holds
  // for a repository without a commit, where even an untracked file leaves dirty false.
  EXPECT_EQ(to_compact(*get_git_branch(dir)), R"({"branch":"","dirty":false})");
  EXPECT_EQ(to_compact(*get_git_branches(dir)), R"({"branches":[],"current":""})");
  EXPECT_EQ(*get_git_remote_url(dir), "");
}

TEST(GitQueries, BranchStateAcrossRepositoryStates) {
  GitRepo repo;
  // No commit yet: HEAD names no commit, so there is no branch to show.
  repo.write("new.txt", "x\n");
  EXPECT_EQ(to_compact(*get_git_branch(repo.dir())), R"({"branch":"","dirty":false})");

  repo.commit_all("first");
  EXPECT_EQ(to_compact(*get_git_branch(repo.dir())), R"({"branch":"main","dirty":false,"hasUpstream":false})");

  repo.write("untracked only.txt", "y\n");
  EXPECT_EQ(to_compact(*get_git_branch(repo.dir())), R"({"branch":"main","dirty":true,"hasUpstream":false})");

  repo.git({"checkout", "-q", "--detach"});
  // The two queries show a detached HEAD differently: the branch query answers "HEAD", while the
  // list leaves git's "(HEAD detached ...)" line out and has an empty current branch.
  EXPECT_EQ((*get_git_branch(repo.dir()))["branch"], "HEAD");
  EXPECT_EQ(to_compact(*get_git_branches(repo.dir())), R"({"branches":["main"],"current":""})");
}

// git status refreshes stale stat data in the index and rewrites it under index.lock; a status
// poll that does so can make an agent bee's own `git commit` fail on the held lock.
TEST(GitQueries, StatusPollingNeverRewritesTheIndex) {
  GitRepo repo;
  const auto file = repo.write("a.txt", "a\n");
  repo.commit_all("first");
  const auto index = repo.path() / ".git/index";
  struct stat before {
  }, after{};
  ASSERT_EQ(::stat(index.c_str(), &before), 0);
  // Same content, other modification time: the index's stat data for the file is now stale.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(24));

  // The stale time alone must not count as a change; git compares the content and finds it equal.
  EXPECT_EQ((*get_git_branch(repo.dir()))["dirty"], false);
  ASSERT_EQ(::stat(index.c_str(), &after), 0);
  // Git replaces the index by renaming index.lock over it, so a rewrite shows as a new inode.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

  repo.git({"status", "--porcelain=v1"});  // the same run with optional locks allowed rewrites it
  ASSERT_EQ(::stat(index.c_str(), &after), 0);
  // This is the counter-check: the index really was stale, so the unchanged inode above means that
  // the query held back from refreshing it.
  EXPECT_NE(before.st_ino, after.st_ino);
}

TEST(GitQueries, CloneHasUpstreamAndPlainRemoteAddress) {
  GitRepo origin;
  origin.write("a.txt", "a\n");
  origin.commit_all("first");
  marplune::testing::TempDir parent;
  const auto clone = parent.path() / "clone";
  // Cloning makes "main" follow origin's branch, which is what hasUpstream reports. The remote is
  // a plain path without a ".git" ending and so comes back unchanged.
  origin.git({"clone", "-q", origin.dir(), clone.string()});

  EXPECT_EQ(to_compact(*get_git_branch(clone.string())), R"({"branch":"main","dirty":false,"hasUpstream":true})");
  EXPECT_EQ(*get_git_remote_url(clone.string()), origin.dir());
}

// The "git@host:path" form is rewritten to https, whereas an https address only loses its ".git".
TEST(GitQueries, RemoteAddressOfOrigin) {
  GitRepo repo;
  repo.git({"remote", "add", "origin", "git@github.com:owner/repo.git"});
  EXPECT_EQ(*get_git_remote_url(repo.dir()), "https://github.com/owner/repo");
  repo.git({"remote", "set-url", "origin", "https://example.com/a/b.git"});
  EXPECT_EQ(*get_git_remote_url(repo.dir()), "https://example.com/a/b");
}

TEST(GitQueries, BranchListOfARealRepository) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  repo.git({"branch", "feature/x"});
  repo.git({"branch", "fix/caf\u00e9"});
  repo.git({"checkout", "-q", "-b", "develop"});
  EXPECT_EQ(to_compact(*get_git_branches(repo.dir())),
            R"({"branches":["develop","feature/x","fix/café","main"],"current":"develop"})");
}

TEST(GitQueries, SwitchBranchChecksOutAndReportsGitsComplaint) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  repo.git({"branch", "other"});

  ASSERT_TRUE(switch_git_branch(repo.dir(), "other"));
  EXPECT_EQ((*get_git_branch(repo.dir()))["branch"], "other");

  const auto missing = switch_git_branch(repo.dir(), "no-such-branch");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text().starts_with("PTY error: Failed to switch branch: ")) << missing.error().text();
  EXPECT_NE(missing.error().text().find("no-such-branch"), std::string::npos) << missing.error().text();
  // Git ends its message with a line break, which must not reach the error text.
  EXPECT_FALSE(missing.error().text().ends_with("\n"));

  // Names reach git as one argument each; none is ever seen by a shell.
  for (const std::string name : {"a b", "x\"y'z", "line\nbreak", "$(touch pwned)", "; touch pwned", "`touch pwned`"}) {
    const auto switched = switch_git_branch(repo.dir(), name);
    ASSERT_FALSE(switched) << name;
    EXPECT_TRUE(switched.error().text().starts_with("PTY error: Failed to switch branch: ")) << name;
  }
  // A shell working in the repository would have created this file from any of the three "touch"
  // names.
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "pwned"));
  EXPECT_EQ((*get_git_branch(repo.dir()))["branch"], "other");
}

// Without a "--" git takes a name that is no branch but a tracked file as a path to restore,
// which silently throws away the user's uncommitted edits to that file.
TEST(GitQueries, SwitchingToANameThatIsOnlyAFileKeepsItsEdits) {
  GitRepo repo;
  repo.write("notes", "original\n");
  repo.commit_all("first");
  // The edit is not committed, so the work tree holds its only copy; restoring "notes" from the
  // index would bring back "original".
  const auto notes = repo.write("notes", "edited by the user\n");

  const auto switched = switch_git_branch(repo.dir(), "notes");
  ASSERT_FALSE(switched);
  EXPECT_TRUE(switched.error().text().starts_with("PTY error: Failed to switch branch: "));
  EXPECT_EQ(*read_whole_file(notes), "edited by the user\n");
}

TEST(GitQueries, BranchNamesThatLookLikeOptionsAreRefusedBeforeGitRuns) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  // The uncommitted edit is the witness: `git checkout -f` would throw it away. A lone "-" would
  // mean the previously checked-out branch.
  const auto a = repo.write("a.txt", "edited\n");
  for (const std::string name : {"-f", "--force", "-"}) {
    const auto switched = switch_git_branch(repo.dir(), name);
    ASSERT_FALSE(switched) << name;
    // The whole text is compared, as it is the function's own wording and not a complaint from
    // git.
    EXPECT_EQ(switched.error().text(), "PTY error: Failed to switch branch: '" + name + "' is not a valid branch name");
  }
  EXPECT_EQ(*read_whole_file(a), "edited\n");
}

TEST(GitQueries, GitThatCannotBeStartedIsAPtyError) {
  IsolatedGitEnvironment environment;
  marplune::testing::TempDir empty_path;
  marplune::testing::TempDir folder;
  const std::string dir = folder.path().string();
  const std::string missing_dir = (folder.path() / "missing").string();
  {
    // The rows call the functions while they are being initialised, so they have to stand inside
    // this block, where PATH leads nowhere.
    marplune::testing::ScopedEnv path("PATH", empty_path.path().string());
    const struct {
      std::string error, prefix;
    } rows[] = {
        {error_text(get_git_branch(dir)), "PTY error: git branch failed: "},
        {error_text(get_git_branches(dir)), "PTY error: git branch failed: "},
        {error_text(switch_git_branch(dir, "main")), "PTY error: git checkout failed: "},
        {error_text(get_git_remote_url(dir)), "PTY error: git remote failed: "},
    };
    // Each function has its own prefix before the same system error. For a switch, "git checkout
    // failed" means git never ran, while "Failed to switch branch" means the switch was refused.
    for (const auto& row : rows) EXPECT_EQ(row.error, row.prefix + "No such file or directory (os error 2)");
  }
  // A folder that does not exist cannot be git's working folder either.
  const auto branch = get_git_branch(missing_dir);
  // PATH is restored by now, so only the missing folder can cause this failure. Unlike
  // get_git_changes, the branch query reports it as a PTY error.
  ASSERT_FALSE(branch);
  EXPECT_TRUE(branch.error().text().starts_with("PTY error: git branch failed: "));
}

}  // namespace
}  // namespace marplune::commands
