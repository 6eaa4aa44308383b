// Runs the git program for the project-folder commands: argv without a shell, in the given
// folder, with no input, no terminal, both outputs captured whole and a time limit. The user's and
// the repository's settings that would reshape what the commands parse or start programs of their
// own on a read are overridden; hooks and filters stay. It does not interpret what git prints.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::commands {

struct GitRun {
  int exit_code = 0;
  std::string stdout_text;  // raw bytes as git wrote them
  std::string stderr_text;
  bool succeeded() const { return exit_code == 0; }
};

enum class GitCommand {
  // A read-only query: GIT_OPTIONAL_LOCKS=0, so polling the status never takes the index lock and
  // cannot make an agent's own `git commit` fail on a held index.lock; and a time limit, past which
  // it is killed, which leaves the repository as it was.
  kQuery,
  // A command that changes the repository (checkout): git takes the locks it needs and is never
  // killed half-way, which would leave index.lock behind and the work tree half written. The user
  // waits for a slow one (a large-file filter downloading), as with git itself; a program that
  // quits meanwhile leaves it running to its end on its own.
  kChange,
};

// A status of a very large repository on a cold cache takes seconds; a query past this waits on
// something that will not come (a hung network filesystem, a hook waiting for input).
inline constexpr std::chrono::seconds kGitTimeLimit{60};

// Options every `git diff` of the commands takes: the plain unified diff with a/ and b/ paths
// relative to the top of the work tree, whatever an external diff tool or textconv driver says.
inline constexpr std::string_view kPlainDiffOptions[] = {"--no-ext-diff", "--no-textconv", "--no-relative"};

// The error is the system's reason git could not be started (no git on the search path, a
// folder that does not exist), or that a query did not finish within `query_time_limit`; a git
// that ran and failed is a GitRun with its exit code.
std::expected<GitRun, std::string> run_git(std::string_view dir, const std::vector<std::string>& args, GitCommand kind,
                                           std::chrono::milliseconds query_time_limit = kGitTimeLimit);

}  // namespace marplune::commands
