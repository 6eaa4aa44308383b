// The pure rules behind the git query commands: reading `git branch --list`, turning an origin
// address into a web address, and which names a branch switch refuses. No git is run here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marplune::commands {

struct BranchList {
  std::vector<std::string> branches;  // ascending byte order
  std::string current;                // empty when no line names the checked-out branch
  bool operator==(const BranchList&) const = default;
};

// Lines are trimmed; "* name" marks the checked-out branch, "* (HEAD detached ...)" is left out,
// and any other line (a "+" worktree mark included) is a branch as written.
BranchList parse_branch_list(std::string_view output);

// "git@host:owner/repo.git" becomes "https://host/owner/repo"; every address loses all trailing
// ".git" endings; other forms pass through.
std::string remote_web_address(std::string_view address);

// A name beginning with "-" would be taken by git as an option, not as a branch.
bool is_refused_branch_name(std::string_view branch);

}  // namespace marplune::commands
