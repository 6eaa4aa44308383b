// get_git_changes: a project's uncommitted work in one reply (changed files with status words and
// line counts, the diff against HEAD with untracked text files added as new-file sections, and
// totals). Three git runs overlap on worker threads joined before the reply; no state is kept.
#pragma once

#include <cstddef>
#include <string>

#include "commands/git/git_changes_parsing.hpp"
#include "common/app_error.hpp"

namespace marplune::commands {

// The largest untracked file whose content becomes a diff section: one larger (a log, a dump) is
// listed without it, as a binary file is; read whole it would cost its size several times over,
// in the diff text and in the page.
inline constexpr std::size_t kUntrackedFileLimit = std::size_t{16} << 20;

// AppError::Config "Directory not found: " for a missing `dir`; AppError::Pty when git could not
// be started. A folder outside any repository yields the empty GitChanges.
Result<GitChanges> get_git_changes(const std::string& dir);

}  // namespace marplune::commands
