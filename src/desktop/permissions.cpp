/*
 * Decides whether a plugin call may run: the command needs a grant, the caller must be the local
 * page, and one window pattern must match its label.
 */
#include "desktop/permissions.hpp"

namespace marplune::desktop {

bool window_pattern_matches(std::string_view pattern, std::string_view label) {
  if (pattern.empty()) return label.empty();
  if (pattern.front() == '*') {
    // Skip runs up to the full length, so a star can match nothing or everything: "a*c" matches
    // "abc" once the star has taken "b".
    for (std::size_t skip = 0; skip <= label.size(); ++skip) {
      if (window_pattern_matches(pattern.substr(1), label.substr(skip))) return true;
    }
    return false;
  }
  return !label.empty() && pattern.front() == label.front() &&
         window_pattern_matches(pattern.substr(1), label.substr(1));
}

std::optional<std::string> check_plugin_call(const PermissionTable& table, std::string_view command,
                                             const CallOrigin& origin) {
  const std::string refusal = "Command " + std::string(command) + " not allowed by ACL";
  auto grants = table.find(command);
  // An unknown command and a foreign page get the same refusal text.
  if (grants == table.end() || !origin.local_page) return refusal;
  for (const PermissionGrant& grant : grants->second) {
    for (const std::string& pattern : grant.windows) {
      if (window_pattern_matches(pattern, origin.window_label)) return std::nullopt;
    }
  }
  return refusal;
}

}  // namespace marplune::desktop
