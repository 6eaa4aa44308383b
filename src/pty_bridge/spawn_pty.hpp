// Starts one bee's command in a fresh pseudo-terminal by the shell rules: the program and its
// arguments, the layered environment, the working folder. Hands everything it made to the caller;
// it keeps nothing and touches no registry.
#pragma once

#include <optional>
#include <string>

#include "common/app_error.hpp"
#include "platform/pty.hpp"
#include "pty_bridge/environment.hpp"
#include "pty_bridge/shell_rules.hpp"

namespace marplune::pty_bridge {

struct SpawnRequest {
  std::string command;
  std::optional<std::string> working_dir;
  // The bee's own variables (its configuration's env and the registry's own), layered last.
  Environment bee_environment;
  platform::PtySize size;
  bool interactive = false;
  // The group the bee starts in; none: this program's own.
  const platform::BeeCgroup* cgroup = nullptr;
};

struct SpawnedPty {
  platform::Pty master;
  platform::PtyWriter writer;
  platform::Child child;
};

const ShellRules& platform_shell_rules();

Result<SpawnedPty> spawn_pty(const SpawnRequest& request, const Environment& captured,
                             const ShellRules& rules = platform_shell_rules());

}  // namespace marplune::pty_bridge
