// Runs the git program for the project-folder commands: argv without a shell, in the given
// folder, with no input, both outputs captured whole and no time limit. It does not interpret
// what git prints; the commands own their parsing.
#pragma once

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

// The error is the system's reason git could not be started (no git on the search path, a
// folder that does not exist); a git that ran and failed is a GitRun with its exit code.
std::expected<GitRun, std::string> run_git(std::string_view dir, const std::vector<std::string>& args,
                                           IndexLocking locking);

}  // namespace marplune::commands
