// The gate in front of the framework's own commands and the plugins ("plugin:window|set_title"):
// a call passes only when a grant of the application context names the command for the calling
// window and the call comes from the page served from the embedded files. The program's own
// commands never come here; they are dispatched from any window.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::desktop {

struct PermissionGrant {
  // Glob patterns ("*" matches any run of characters) over window labels.
  std::vector<std::string> windows;
};

// Invoked command ("plugin:<area>|<command>") to its grants; every grant is for the local page.
using PermissionTable = std::map<std::string, std::vector<PermissionGrant>, std::less<>>;

struct CallOrigin {
  bool local_page = false;  // the page comes from the embedded files of the app's own origin
  std::string window_label;
};

bool window_pattern_matches(std::string_view pattern, std::string_view label);

// nullopt when the call may run, else the refusal text the page receives.
std::optional<std::string> check_plugin_call(const PermissionTable& table, std::string_view command,
                                             const CallOrigin& origin);

}  // namespace marplune::desktop
