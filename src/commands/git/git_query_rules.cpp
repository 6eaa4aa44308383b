#include "commands/git/git_query_rules.hpp"

#include <algorithm>

#include "commands/git/git_text.hpp"
#include "common/unicode_text.hpp"

namespace marplune::commands {

BranchList parse_branch_list(std::string_view output) {
  BranchList list;
  for (std::string_view line : split_lines(output)) {
    line = trim_white_space(line);
    if (line.empty()) continue;
    if (line.starts_with("* ")) {
      const std::string_view name = line.substr(2);
      if (name.starts_with('(')) continue;
      list.current = std::string(name);
      list.branches.emplace_back(name);
      continue;
    }
    list.branches.emplace_back(line);
  }
  std::stable_sort(list.branches.begin(), list.branches.end());
  return list;
}

std::string remote_web_address(std::string_view address) {
  std::string web;
  if (address.size() >= 4 && address.starts_with("git@")) {
    // One pass does both replacements: each "git@" becomes "https://", whose own colon stays, and
    // every colon of the original address (the one between host and path) becomes "/".
    for (std::size_t i = 0; i < address.size();) {
      if (address.substr(i).starts_with("git@")) {
        web += "https://";
        i += 4;
      } else {
        web.push_back(address[i] == ':' ? '/' : address[i]);
        ++i;
      }
    }
  } else {
    web = std::string(address);
  }
  while (web.ends_with(".git")) web.resize(web.size() - 4);
  return web;
}

bool is_refused_branch_name(std::string_view branch) { return branch.starts_with('-'); }

}  // namespace marplune::commands
