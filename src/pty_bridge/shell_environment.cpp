/*
 * Learns the user's environment by running a login shell that prints it after a marker, then
 * parsing that output. ShellEnvironment::capture ties the steps together: under its mutex it
 * serves the cached copy or picks a shell, runs it and stores the outcome. A separate pair of
 * functions covers the Windows "set" command and its line-based output.
 */
#include "pty_bridge/shell_environment.hpp"

#include <algorithm>
#include <array>

#include "common/json.hpp"
#include "platform/program_environment.hpp"
#include "platform/user_account.hpp"

namespace marplune::pty_bridge {
namespace {

// Variables of the capturing shell, not of the user's environment.
constexpr std::array<std::string_view, 4> kShellOwnVariables = {"PWD", "OLDPWD", "SHLVL", "_"};

}  // namespace

std::string login_shell(const Environment& program) {
  // A bare name such as "bash" is passed over, since only an absolute path counts.
  if (const auto shell = program.find("SHELL"); shell != program.end() && shell->second.starts_with('/')) {
    return shell->second;
  }
  if (std::string shell = platform::account_shell(); shell.starts_with('/')) return shell;
  return "/bin/sh";
}

// The exec replaces the shell with env, so no logout file can print after the variables. NUL
// separators let values contain line breaks.
std::vector<std::string> capture_argv(const std::string& shell) {
  // The marker is printed in two halves so a shell that echoes its command line does not print it.
  return {shell, "-l", "-c", "printf '\\n%s%s\\n' __MARPLUNE_ ENVIRONMENT__; exec env -0"};
}

std::optional<Environment> parse_captured_environment(std::string_view output) {
  const auto marker = output.find(kEnvironmentMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view rest = output.substr(marker + kEnvironmentMarker.size());
  Environment variables;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    // Without a closing NUL, end is npos and the entry is all that remains, so an unterminated
    // last variable still counts.
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string_view name = entry.substr(0, equals);
    if (std::ranges::find(kShellOwnVariables, name) != kShellOwnVariables.end()) continue;
    variables.insert_or_assign(std::string(name), std::string(entry.substr(equals + 1)));
  }
  return variables;
}

std::vector<std::string> windows_capture_argv() { return {"cmd.exe", "/C", "set"}; }

Environment parse_windows_set_output(std::string_view output) {
  // The views below point into this string, so it must live until the loop ends.
  const std::string text = lossy_utf8(output);
  std::string_view rest = text;
  Environment variables;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    if (name.empty() || name.find(' ') != std::string_view::npos) continue;
    variables.insert_or_assign(std::string(name), std::string(line.substr(equals + 1)));
  }
  return variables;
}

ShellEnvironment::ShellEnvironment() : ShellEnvironment(Options{}) {}

ShellEnvironment::ShellEnvironment(Options options) : options_(std::move(options)) {
  if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
  if (!options_.runner)
    options_.runner = [](const auto& argv, const auto& run) { return platform::run_capture(argv, run); };
}

Environment ShellEnvironment::capture() {
  std::lock_guard lock(mutex_);
  const auto now = options_.clock->now();
  // The cast drops fractions: an age of 599.9 s counts as 599 and still uses the cache, 600 s does
  // not.
  if (captured_at_ &&
      std::chrono::duration_cast<std::chrono::seconds>(now - *captured_at_) < kShellEnvironmentLifetime) {
    return variables_;
  }
  // Serves twice: it names the shell to run and is the fallback result.
  Environment program = platform::program_environment();
  platform::RunOptions run;
  run.new_session = true;
  run.time_limit = options_.time_limit;
  const auto output = options_.runner(capture_argv(login_shell(program)), run);
  std::optional<Environment> captured;
  if (output && output->succeeded()) captured = parse_captured_environment(output->stdout_text);
  // The fallback is cached like a real capture, so a failing shell is not run again for each
  // spawn.
  variables_ = captured ? std::move(*captured) : std::move(program);
  // The clock is read again after the run, so a shell that took eight seconds does not shorten the
  // lifetime of its result.
  captured_at_ = options_.clock->now();
  return variables_;
}

}  // namespace marplune::pty_bridge
