#include "pty_bridge/spawn_pty.hpp"

#include <system_error>

#include "platform/program_environment.hpp"

namespace marplune::pty_bridge {

const ShellRules& platform_shell_rules() {
  static const PosixShellRules rules;
  return rules;
}

Result<SpawnedPty> spawn_pty(const SpawnRequest& request, const Environment& captured, const ShellRules& rules) {
  auto launch = rules.launch_command(request.command, request.interactive, captured);
  if (!launch) return fail(launch.error());

  auto master = platform::Pty::open(request.size);
  if (!master) return fail(master.error());

  const Environment environment =
      build_environment(rules, platform::program_environment(), captured, request.bee_environment);
  platform::PtyCommand command;
  command.argv.push_back(launch->program);
  command.argv.insert(command.argv.end(), launch->arguments.begin(), launch->arguments.end());
  command.working_dir = choose_working_folder(rules, request.working_dir, environment, [](const auto& folder) {
    std::error_code ignored;
    return std::filesystem::is_directory(folder, ignored);
  });
  command.environment.assign(environment.begin(), environment.end());

  auto child = master->spawn(command, request.cgroup);
  if (!child) return fail(child.error());
  auto writer = master->writer();
  return SpawnedPty{std::move(*master), std::move(writer), std::move(*child)};
}

}  // namespace marplune::pty_bridge
