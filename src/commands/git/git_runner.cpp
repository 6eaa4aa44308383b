#include "commands/git/git_runner.hpp"

#include <filesystem>
#include <map>

#include "platform/process_runner.hpp"
#include "platform/program_environment.hpp"

namespace marplune::commands {
namespace {

// The program's own environment with one variable set over it.
std::map<std::string, std::string> own_environment_with(const std::string& name, const std::string& value) {
  std::map<std::string, std::string> variables = platform::program_environment();
  variables.insert_or_assign(name, value);
  return variables;
}

// Given before the subcommand, these win over every configuration file. Colour would put escape
// codes into the text the commands parse, prefix settings would change the diff headers, and a
// file-system monitor would start a program of its own on every status poll.
constexpr std::string_view kOverriddenSettings[] = {
    "color.ui=never",      "color.branch=never",        "color.diff=never",     "color.status=never",
    "diff.noprefix=false", "diff.mnemonicPrefix=false", "core.fsmonitor=false",
};

}  // namespace

std::expected<GitRun, std::string> run_git(std::string_view dir, const std::vector<std::string>& args, GitCommand kind,
                                           std::chrono::milliseconds query_time_limit) {
  std::vector<std::string> argv{"git"};
  for (std::string_view setting : kOverriddenSettings) {
    argv.emplace_back("-c");
    argv.emplace_back(setting);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions options;
  options.working_dir = std::filesystem::path(dir);
  const bool query = kind == GitCommand::kQuery;
  if (query) options.environment = own_environment_with("GIT_OPTIONAL_LOCKS", "0");
  // Without a controlling terminal a credential or passphrase prompt fails at once instead of
  // waiting on the terminal this program was started from.
  options.new_session = true;
  if (query) options.time_limit = query_time_limit;
  // A change still running when the program quits is left to finish (see GitCommand::kChange).
  options.may_outlive_program = !query;
  auto output = platform::run_capture(argv, options);
  if (!output) return std::unexpected(std::move(output.error()));
  if (output->timed_out) {
    return std::unexpected("git did not finish within " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(query_time_limit).count()) +
                           " s");
  }
  return GitRun{output->exit_code, std::move(output->stdout_text), std::move(output->stderr_text)};
}

}  // namespace marplune::commands
