/*
 * Builds an argument list and run options, hands them to the platform's process runner and
 * repackages the outcome as a GitRun. For queries without optional locks it first copies the
 * environment and adds one variable; otherwise the environment option keeps its default.
 */
#include "commands/git_runner.hpp"

#include <filesystem>
#include <map>

#include "platform/process_runner.hpp"

// The POSIX list of "NAME=value" strings, ended by a null pointer.
extern char** environ;

namespace marplune::commands {
namespace {

// The program's own environment with one variable set over it.
std::map<std::string, std::string> own_environment_with(const std::string& name, const std::string& value) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    // An entry without a name cannot be a key in the map and is left out.
    if (equals == std::string_view::npos || equals == 0) continue;
    // The split is at the first "=", so "A=b=c" gives the value "b=c". If a name occurs twice,
    // emplace keeps the first.
    variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  variables.insert_or_assign(name, value);
  return variables;
}

}  // namespace

std::expected<GitRun, std::string> run_git(std::string_view dir, const std::vector<std::string>& args,
                                           IndexLocking locking) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions options;
  options.working_dir = std::filesystem::path(dir);
  if (locking == IndexLocking::kNoOptionalLocks) options.environment = own_environment_with("GIT_OPTIONAL_LOCKS", "0");
  auto output = platform::run_capture(argv, options);
  if (!output) return std::unexpected(std::move(output.error()));
  return GitRun{output->exit_code, std::move(output->stdout_text), std::move(output->stderr_text)};
}

}  // namespace marplune::commands
