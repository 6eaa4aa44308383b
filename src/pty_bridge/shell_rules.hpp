// How a bee's command becomes a program with arguments, how its environment is layered and where
// it starts. Two rule sets: the POSIX rules that run here, and the Windows rules (command shell,
// PowerShell, case-insensitive variable names), kept as tested functions. Pure: no process, no
// file access beyond the folder check the caller passes in.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/app_error.hpp"
#include "pty_bridge/environment.hpp"

namespace marplune::pty_bridge {

inline constexpr std::string_view kTerminalType = "xterm-256color";
inline constexpr std::string_view kColorTerminal = "truecolor";

struct LaunchCommand {
  std::string program;
  std::vector<std::string> arguments;

  bool operator==(const LaunchCommand&) const = default;
};

class ShellRules {
 public:
  virtual ~ShellRules() = default;
  // An interactive bee runs a shell the command names; others run the command through the shell.
  // An interactive command without a single word is refused before anything starts.
  virtual Result<LaunchCommand> launch_command(std::string_view command, bool interactive,
                                               const Environment& captured) const = 0;
  // The name's spelling as the rules compare names: two names are the same variable when their
  // keys are equal.
  virtual std::string variable_key(std::string_view name) const = 0;
  // The variable naming the folder a bee starts in when its own folder does not exist.
  virtual std::string_view home_variable() const = 0;
  // Last additions to a finished environment.
  virtual void complete_environment(Environment&) const {}
};

class PosixShellRules final : public ShellRules {
 public:
  Result<LaunchCommand> launch_command(std::string_view command, bool interactive,
                                       const Environment& captured) const override;
  std::string variable_key(std::string_view name) const override { return std::string(name); }
  std::string_view home_variable() const override { return "HOME"; }
  // Adds LANG=C.UTF-8 when no locale variable is set, so programs print UTF-8 to the terminal.
  void complete_environment(Environment& environment) const override;
};

class WindowsShellRules final : public ShellRules {
 public:
  static constexpr std::string_view kCodePageSwitch = "chcp 65001 >nul";
  static constexpr std::string_view kPowerShellSetup =
      "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; [Console]::InputEncoding = "
      "[System.Text.Encoding]::UTF8";

  Result<LaunchCommand> launch_command(std::string_view command, bool interactive,
                                       const Environment& captured) const override;
  // Names differ only in the case of ASCII letters.
  std::string variable_key(std::string_view name) const override;
  std::string_view home_variable() const override { return "USERPROFILE"; }
};

// The command's words, split at runs of Unicode white space.
std::vector<std::string> split_words(std::string_view command);

// The program's own environment, then the captured shell environment, then the bee's own, then
// the terminal variables; a later layer's variable replaces every earlier one the rules call by the
// same name. Linear in the number of variables, whatever their count.
Environment build_environment(const ShellRules& rules, const Environment& program, const Environment& captured,
                              const Environment& bee);

// The requested folder, which must be one: a bee never runs elsewhere than it asked, and a folder
// that is missing, a file or a loop of links is refused ("PTY error: working folder <folder> does
// not exist"). Without a request, the home variable's folder of `environment` when it is one; else
// none (the child keeps this program's current folder).
Result<std::optional<std::filesystem::path>> choose_working_folder(
    const ShellRules& rules, const std::optional<std::string>& requested, const Environment& environment,
    const std::function<bool(const std::filesystem::path&)>& is_folder);

}  // namespace marplune::pty_bridge
