#include "pty_bridge/shell_rules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <utility>

namespace marplune::pty_bridge {
namespace {

AppError no_words() { return AppError::pty("An interactive bee needs a command naming its shell"); }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::vector<std::string> split_words(std::string_view command) {
  std::vector<std::string> words;
  std::string current;
  const auto* text = reinterpret_cast<const std::uint8_t*>(command.data());
  const auto length = static_cast<std::int32_t>(command.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 character;
    U8_NEXT(text, offset, length, character);
    if (character >= 0 && u_isUWhiteSpace(character)) {
      if (!current.empty()) words.push_back(std::exchange(current, {}));
    } else {
      current.append(command.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

Result<LaunchCommand> PosixShellRules::launch_command(std::string_view command, bool interactive,
                                                      const Environment&) const {
  if (!interactive) return LaunchCommand{"/bin/sh", {"-c", std::string(command)}};
  auto words = split_words(command);
  if (words.empty()) return fail(no_words());
  LaunchCommand launch{std::move(words.front()), {}};
  launch.arguments.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
  return launch;
}

void PosixShellRules::complete_environment(Environment& environment) const {
  const bool has_locale = std::ranges::any_of(environment, [](const auto& variable) {
    const auto& [name, value] = variable;
    return !value.empty() && (name == "LANG" || name.starts_with("LC_"));
  });
  if (!has_locale) environment["LANG"] = "C.UTF-8";
}

Result<LaunchCommand> WindowsShellRules::launch_command(std::string_view command, bool interactive,
                                                        const Environment& captured) const {
  if (interactive) {
    auto words = split_words(command);
    if (words.empty()) return fail(no_words());
    // Case-sensitive on purpose: only these spellings select PowerShell.
    if (words.front().find("powershell") != std::string::npos || words.front().find("pwsh") != std::string::npos) {
      LaunchCommand launch{std::move(words.front()), {"-NoExit", "-Command", std::string(kPowerShellSetup)}};
      launch.arguments.insert(launch.arguments.end(), std::make_move_iterator(words.begin() + 1),
                              std::make_move_iterator(words.end()));
      return launch;
    }
    return LaunchCommand{"cmd.exe", {"/K", std::string(kCodePageSwitch)}};
  }
  // Exactly "COMSPEC": the usual spelling ComSpec does not select another shell.
  const auto shell = captured.find("COMSPEC");
  return LaunchCommand{shell == captured.end() ? std::string("cmd.exe") : shell->second,
                       {"/C", std::string(kCodePageSwitch) + " & " + std::string(command)}};
}

bool WindowsShellRules::same_variable(std::string_view a, std::string_view b) const {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

void set_variable(Environment& environment, const ShellRules& rules, std::string name, std::string value) {
  std::erase_if(environment, [&](const auto& variable) { return rules.same_variable(variable.first, name); });
  environment.insert_or_assign(std::move(name), std::move(value));
}

Environment build_environment(const ShellRules& rules, const Environment& program, const Environment& captured,
                              const Environment& bee) {
  Environment result = program;
  for (const auto* layer : {&captured, &bee}) {
    for (const auto& [name, value] : *layer) set_variable(result, rules, name, value);
  }
  set_variable(result, rules, "TERM", std::string(kTerminalType));
  set_variable(result, rules, "COLORTERM", std::string(kColorTerminal));
  rules.complete_environment(result);
  return result;
}

std::optional<std::filesystem::path> choose_working_folder(
    const ShellRules& rules, const std::optional<std::string>& requested, const Environment& environment,
    const std::function<bool(const std::filesystem::path&)>& is_folder) {
  if (requested && !requested->empty() && is_folder(*requested)) return std::filesystem::path(*requested);
  for (const auto& [name, value] : environment) {
    if (rules.same_variable(name, rules.home_variable()) && !value.empty() && is_folder(value)) {
      return std::filesystem::path(value);
    }
  }
  return std::nullopt;
}

}  // namespace marplune::pty_bridge
