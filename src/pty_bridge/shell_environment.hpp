// The environment a fresh login shell of the user would have, so bees see what the user's
// terminal sees (PATH additions from profile files and the like), not only what this program
// inherited. Captured by running the login shell once, kept for 600 s, and shared by every
// spawn; when the shell cannot be used the program's own environment stands in. It never fails.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "platform/process_runner.hpp"
#include "pty_bridge/environment.hpp"

namespace marplune::pty_bridge {

// How long a capture serves later spawns before the shell runs again.
inline constexpr std::chrono::seconds kShellEnvironmentLifetime{600};
// A login shell that waits for input or a network mount gets this long before it is abandoned.
inline constexpr std::chrono::seconds kShellCaptureTimeLimit{10};

// Printed right before the environment, so whatever profile files print is skipped.
inline constexpr std::string_view kEnvironmentMarker = "\n__MARPLUNE_ENVIRONMENT__\n";

using CaptureRunner = std::function<std::expected<platform::RunOutput, std::string>(
    const std::vector<std::string>& argv, const platform::RunOptions& options)>;

// The user's login shell: SHELL when it names an absolute path, else the account's shell, else /bin/sh.
std::string login_shell(const Environment& program);

// The login shell's argv that prints the marker and then every variable NUL-separated.
std::vector<std::string> capture_argv(const std::string& shell);

// The variables after the marker, without those that describe the capturing shell itself (PWD,
// OLDPWD, SHLVL, _). nullopt when the marker is missing.
std::optional<Environment> parse_captured_environment(std::string_view output);

// The Windows capture: the command shell's "set" prints one NAME=value a line. The argv to run
// (without a console window) and the parser of its output: invalid UTF-8 replaced, a "\r" before
// each line feed dropped, split at the first "=", lines whose name is empty or holds a blank
// skipped, a later line of the same name winning. Names keep their case (ComSpec, Path).
std::vector<std::string> windows_capture_argv();
Environment parse_windows_set_output(std::string_view output);

class ShellEnvironment {
 public:
  struct Options {
    std::shared_ptr<const Clock> clock;
    CaptureRunner runner;
    std::chrono::milliseconds time_limit = kShellCaptureTimeLimit;
  };

  ShellEnvironment();
  explicit ShellEnvironment(Options options);

  // A copy of the cached capture, capturing first when there is none younger than 600 s. Callers
  // arriving while the shell runs wait for it and share its result: the shell runs once.
  Environment capture();

 private:
  Options options_;
  std::mutex mutex_;
  Environment variables_;
  std::optional<std::chrono::steady_clock::time_point> captured_at_;
};

}  // namespace marplune::pty_bridge
