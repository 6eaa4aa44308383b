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

enum class IndexLocking {
  // git may take the index lock as it sees fit (checkout).
  kAllowed,
  // GIT_OPTIONAL_LOCKS=0: read-only queries never take the index lock, so polling the status
  // cannot make an agent's own `git commit` fail on a held index.lock.
  kNoOptionalLocks,
};

// A status of a very large repository on a cold cache takes seconds; a run past this waits on
// something that will not come (a hung network filesystem, a hook waiting for input).
inline constexpr std::chrono::seconds kGitTimeLimit{60};

// Options every `git diff` of the commands takes: the plain unified diff with a/ and b/ paths
// relative to the top of the work tree, whatever an external diff tool or textconv driver says.
inline constexpr std::string_view kPlainDiffOptions[] = {"--no-ext-diff", "--no-textconv", "--no-relative"};

// The error is the system's reason git could not be started (no git on the search path, a
// folder that does not exist), or that it did not finish in time; a git that ran and failed is a
// GitRun with its exit code.
std::expected<GitRun, std::string> run_git(std::string_view dir, const std::vector<std::string>& args,
                                           IndexLocking locking, std::chrono::milliseconds time_limit = kGitTimeLimit);

}  // namespace marplune::commands
