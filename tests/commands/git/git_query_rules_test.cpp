/*
 * Checks the text rules behind the git queries on fixed strings, without running git: reading a
 * branch list, turning a remote into a web address and refusing branch names. Each table row holds
 * an input and the result expected for it.
 */
#include "commands/git/git_query_rules.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

// Only a "* " line sets the current branch, and one in parentheses gives neither a name nor a
// current branch. A "+ " mark stays part of the name, and duplicates are kept. Blank lines and
// carriage returns are dropped, and the last line needs no line break.
TEST(GitQueryRules, BranchListIsSortedAndNamesTheCheckedOutBranch) {
  const struct {
    std::string output;
    BranchList expected;
  } rows[] = {
      {"  main\n* develop\n  feature/x\n", {{"develop", "feature/x", "main"}, "develop"}},
      {"* (HEAD detached at 1a2b3c4)\n  main\n", {{"main"}, ""}},
      {"* (no branch, rebasing main)\n", {{}, ""}},
      {"+ other-worktree\r\n* main\r\n", {{"+ other-worktree", "main"}, "main"}},
      {"", {{}, ""}},
      {"\n  \n* main", {{"main"}, "main"}},
      {"  b\n  a\n  b\n", {{"a", "b", "b"}, ""}},
      {"  \u00e9t\u00e9\n  Zeta\n  alpha\n", {{"Zeta", "alpha", "\u00e9t\u00e9"}, ""}},  // byte order
  };
  for (const auto& row : rows) EXPECT_EQ(parse_branch_list(row.output), row.expected) << row.output;
}

// Only a leading "git@" triggers the rewrite to https, so the ssh address keeps its user and port.
// The ".git" ending is removed as often as it occurs, even when nothing remains.
TEST(GitQueryRules, RemoteAddressBecomesAWebAddress) {
  const struct {
    std::string remote, web;
  } rows[] = {
      {"git@github.com:owner/repo.git", "https://github.com/owner/repo"},
      {"git@gitlab.example.org:group/sub/repo", "https://gitlab.example.org/group/sub/repo"},
      {"https://github.com/owner/repo.git", "https://github.com/owner/repo"},
      {"https://github.com/owner/repo.git.git", "https://github.com/owner/repo"},
      {"ssh://git@host:22/owner/repo.git", "ssh://git@host:22/owner/repo"},
      {"/srv/git/project.git", "/srv/git/project"},
      {"git@", "https://"},
      {"git", "git"},
      {"", ""},
      {".git", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(remote_web_address(row.remote), row.web) << row.remote;
}

// Only a dash at the very start counts; one after a slash is part of an ordinary name.
TEST(GitQueryRules, BranchNamesThatGitWouldReadAsOptionsAreRefused) {
  EXPECT_TRUE(is_refused_branch_name("-f"));
  EXPECT_TRUE(is_refused_branch_name("--orphan=x"));
  EXPECT_FALSE(is_refused_branch_name("feature/-x"));
  EXPECT_FALSE(is_refused_branch_name("main"));
}

}  // namespace
}  // namespace marplune::commands
