/*
 * Turns a spawn request into a running child in steps that stop at the first error: launch
 * command, pseudo-terminal, environment, working folder, spawn. The layered environment serves
 * twice, for choosing the working folder and as the child's own variables. On a failure the
 * locals, an opened master among them, are destroyed on return and the caller gets only the error.
 */
#include "pty_bridge/spawn_pty.hpp"

#include <system_error>

#include "platform/program_environment.hpp"

namespace marplune::pty_bridge {

const ShellRules& platform_shell_rules() {
  // Built once on first use and kept until the program ends, so the returned reference stays valid
  // as the default argument of spawn_pty.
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
  // Resolving a relative folder is the caller's: against this program's current folder it would
  // mean the home folder, whatever the project.
  if (request.working_dir && !request.working_dir->empty() &&
      !std::filesystem::path(*request.working_dir).is_absolute()) {
    return fail(AppError::pty("working folder " + *request.working_dir +
                              " is relative, and no project folder was given to resolve it against"));
  }
  // The error_code overload of is_directory does not throw; a folder that cannot be examined
  // counts as no directory.
  auto working_folder = choose_working_folder(rules, request.working_dir, environment, [](const auto& folder) {
    std::error_code ignored;
    return std::filesystem::is_directory(folder, ignored);
  });
  if (!working_folder) return fail(working_folder.error());
  command.working_dir = std::move(*working_folder);
  command.environment.assign(environment.begin(), environment.end());

  auto child = master->spawn(command, request.cgroup);
  if (!child) return fail(child.error());
  // Taken while the master is still in place, because the next line moves it into the result.
  auto writer = master->writer();
  return SpawnedPty{std::move(*master), std::move(writer), std::move(*child)};
}

}  // namespace marplune::pty_bridge
