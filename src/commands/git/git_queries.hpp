// The git queries of a project folder: current branch and state, local branches, switching the
// branch, and the web address of `origin`. Each call runs git afresh in `dir`; nothing is cached
// and no lock is taken. Errors are AppError::Pty for a git that could not be started.
#pragma once

#include <string>

#include "common/app_error.hpp"
#include "common/json_fwd.hpp"

namespace marplune::commands {

// {"branch", "dirty", "hasUpstream"}; only {"branch": "", "dirty": false} outside a repository or
// before the first commit.
Result<Json> get_git_branch(const std::string& dir);
// {"branches", "current"}
Result<Json> get_git_branches(const std::string& dir);
// Checks out a branch; git's complaint becomes "Failed to switch branch: ...".
Result<void> switch_git_branch(const std::string& dir, const std::string& branch);
// The empty text when there is no origin.
Result<std::string> get_git_remote_url(const std::string& dir);

}  // namespace marplune::commands
