/*
 * Answers questions about a folder's repository by running git and shaping its output into JSON or
 * text, and switches branches the same way. Two kinds of failure are kept apart: run_git yielding
 * an error becomes an AppError, while a query that git itself rejects mostly becomes an empty
 * answer. The switch is the exception, since there git's own complaint is passed on.
 */
#include "commands/git/git_queries.hpp"

#include "commands/git/git_query_rules.hpp"
#include "commands/git/git_runner.hpp"
#include "common/json.hpp"
#include "common/unicode_text.hpp"

namespace marplune::commands {
namespace {

// Git ends its output with a line break, which must go before the text is used as a name or tested
// for emptiness. The result is a copy, so it does not depend on the converted temporary.
std::string trimmed_text(std::string_view bytes) { return std::string(trim_white_space(lossy_utf8(bytes))); }

}  // namespace

Result<Json> get_git_branch(const std::string& dir) {
  // On a detached HEAD git prints the word "HEAD" here, and that becomes the branch.
  auto head = run_git(dir, {"rev-parse", "--abbrev-ref", "HEAD"}, GitCommand::kQuery);
  if (!head) return fail(AppError::pty("git branch failed: " + head.error()));
  if (!head->succeeded()) return Json{{"branch", ""}, {"dirty", false}};

  auto status = run_git(dir, {"status", "--porcelain=v1"}, GitCommand::kQuery);
  if (!status) return fail(AppError::pty("git status failed: " + status.error()));

  // Git exits with an error when the branch has no upstream, so failure here means false rather
  // than a failed reply.
  auto upstream = run_git(dir, {"rev-parse", "--abbrev-ref", "@{u}"}, GitCommand::kQuery);
  const bool has_upstream = upstream && upstream->succeeded() && !trimmed_text(upstream->stdout_text).empty();

  return Json{{"branch", trimmed_text(head->stdout_text)},
              {"dirty", !trimmed_text(status->stdout_text).empty()},
              {"hasUpstream", has_upstream}};
}

Result<Json> get_git_branches(const std::string& dir) {
  // Columns (column.ui) would put several names on one line.
  auto listed = run_git(dir, {"branch", "--list", "--no-column"}, GitCommand::kQuery);
  if (!listed) return fail(AppError::pty("git branch failed: " + listed.error()));
  BranchList list;
  // When git rejects the query, the list stays empty and the reply still has both keys.
  if (listed->succeeded()) list = parse_branch_list(lossy_utf8(listed->stdout_text));
  return Json{{"branches", list.branches}, {"current", list.current}};
}

Result<void> switch_git_branch(const std::string& dir, const std::string& branch) {
  // Checked before git runs, because the "--" below comes after the name and would not stop "-f"
  // from being read as an option.
  if (is_refused_branch_name(branch)) {
    return fail(AppError::pty("Failed to switch branch: '" + lossy_utf8(branch) + "' is not a valid branch name"));
  }
  // The "--" makes git read the name as a branch only: without it a name that is no branch but a
  // file would be checked out as a path, discarding the user's edits to that file.
  auto checkout = run_git(dir, {"checkout", branch, "--"}, GitCommand::kChange);
  if (!checkout) return fail(AppError::pty("git checkout failed: " + checkout.error()));
  if (!checkout->succeeded())
    return fail(AppError::pty("Failed to switch branch: " + trimmed_text(checkout->stderr_text)));
  return {};
}

Result<std::string> get_git_remote_url(const std::string& dir) {
  auto remote = run_git(dir, {"remote", "get-url", "origin"}, GitCommand::kQuery);
  if (!remote) return fail(AppError::pty("git remote failed: " + remote.error()));
  if (!remote->succeeded()) return std::string();
  // Trimming comes first: with the line break still attached, the address would not end in ".git"
  // and the ending would stay.
  return remote_web_address(trimmed_text(remote->stdout_text));
}

}  // namespace marplune::commands
