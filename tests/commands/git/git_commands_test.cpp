/*
 * Calls the git commands by name through a CommandTable, with JSON arguments, and compares the
 * full reply or error text. One repository serves all the calls; its untracked b.txt makes it
 * dirty, and the branch switch comes after the reads that expect "main".
 */
#include "commands/git/git_commands.hpp"

#include <gtest/gtest.h>

#include "commands/git/git_test_repo.hpp"

namespace marplune::commands {
namespace {

using testing::GitRepo;

// The name is passed along with the arguments because rejection texts quote it. A name without a
// handler becomes an error reply, so the comparison shows it instead of a null pointer being
// called.
CommandReply call(const CommandTable& table, const std::string& name, const Json& arguments) {
  CommandContext context;
  const CommandHandler* handler = table.find(name);
  if (handler == nullptr) return std::unexpected("no handler for " + name);
  return (*handler)(table.arguments(name, arguments), context);
}

TEST(GitCommands, TableAnswersWithCompactRepliesAndRejectionTexts) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  repo.git({"branch", "other"});
  repo.write("b.txt", "b\n");
  CommandTable table;
  register_git_commands(table);
  const Json dir{{"dir", repo.dir()}};

  EXPECT_EQ(call(table, "get_git_branch", dir), R"({"branch":"main","dirty":true,"hasUpstream":false})");
  EXPECT_EQ(call(table, "get_git_branches", dir), R"({"branches":["main","other"],"current":"main"})");
  // Without a remote the reply is an empty JSON string, two quote characters, and not null.
  EXPECT_EQ(call(table, "get_git_remote_url", dir), R"("")");
  EXPECT_EQ(
      call(table, "get_git_changes", dir),
      R"({"files":[{"path":"b.txt","status":"untracked","insertions":1,"deletions":0}],)"
      R"("diff":"\ndiff --git a/b.txt b/b.txt\nnew file mode 100644\n--- /dev/null\n+++ b/b.txt\n@@ -0,0 +1,1 @@\n+b\n",)"
      R"("totalInsertions":1,"totalDeletions":0,"hasChanges":true})");
  // A command without a result answers null. The untracked b.txt does not hinder the checkout, as
  // "other" has no such file.
  EXPECT_EQ(call(table, "switch_git_branch", {{"dir", repo.dir()}, {"branch", "other"}}), "null");

  EXPECT_EQ(
      call(table, "switch_git_branch", dir).error(),
      "invalid args `branch` for command `switch_git_branch`: command switch_git_branch missing required key branch");
  EXPECT_EQ(call(table, "get_git_changes", Json{{"dir", 7}}).error(),
            "invalid args `dir` for command `get_git_changes`: invalid type: integer `7`, expected a string");
  // The arguments are well formed this time, so the text is the command's own and carries no
  // "invalid args" prefix.
  EXPECT_EQ(call(table, "get_git_changes", Json{{"dir", repo.dir() + "/missing"}}).error(),
            "Config error: Directory not found: " + repo.dir() + "/missing");
}

}  // namespace
}  // namespace marplune::commands
