// The git commands of the page: get_git_branch, get_git_branches, switch_git_branch,
// get_git_remote_url and get_git_changes, each reading its `dir` (and `branch`) argument.
#pragma once

#include "commands/command_table.hpp"

namespace marplune::commands {

void register_git_commands(CommandTable& table);

}  // namespace marplune::commands
