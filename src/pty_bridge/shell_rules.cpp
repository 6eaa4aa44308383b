/*
 * Works out the program, arguments, environment and starting folder for a bee. The ShellRules
 * classes answer what differs between systems, such as how a command is launched and when two
 * variable names are the same. build_environment and choose_working_folder hold the shared logic
 * and ask the rules through variable_key. LayeredEnvironment keeps an index by that key, so that a
 * later layer can replace each spelling of a name.
 */
#include "pty_bridge/shell_rules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marplune::pty_bridge {
namespace {

AppError no_words() { return AppError::pty("An interactive bee needs a command naming its shell"); }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Quotes and backslashes have no special meaning: bash -c "a b" gives four words, the last two
// being "a and b".
std::vector<std::string> split_words(std::string_view command) {
  std::vector<std::string> words;
  std::string current;
  const auto* text = reinterpret_cast<const std::uint8_t*>(command.data());
  const auto length = static_cast<std::int32_t>(command.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 character;
    // Moves offset past one character and yields a negative value for ill-formed UTF-8; such bytes
    // count as part of a word and are copied unchanged.
    U8_NEXT(text, offset, length, character);
    if (character >= 0 && u_isUWhiteSpace(character)) {
      // The check for an empty word makes leading blanks and runs of blanks produce nothing.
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
  // The command stays one argument, so sh itself handles its quotes, pipes and variables.
  if (!interactive) return LaunchCommand{"/bin/sh", {"-c", std::string(command)}};
  auto words = split_words(command);
  if (words.empty()) return fail(no_words());
  LaunchCommand launch{std::move(words.front()), {}};
  // The first word has been moved out as the program, so the arguments start at the second: "bash
  // -l" becomes program bash with the argument -l.
  launch.arguments.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
  return launch;
}

void PosixShellRules::complete_environment(Environment& environment) const {
  const bool has_locale = std::ranges::any_of(environment, [](const auto& variable) {
    const auto& [name, value] = variable;
    // An empty value counts as unset, so "LANG=" is overwritten, while a filled LC_ALL or LC_CTYPE
    // leaves the environment as it is.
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
    // For any other shell name the words are not used: cmd.exe starts, and /K keeps it open after
    // the code page switch.
    return LaunchCommand{"cmd.exe", {"/K", std::string(kCodePageSwitch)}};
  }
  // Exactly "COMSPEC": the usual spelling ComSpec does not select another shell.
  const auto shell = captured.find("COMSPEC");
  // The "&" runs the command whatever the switch returned: "dir" becomes "chcp 65001 >nul & dir".
  return LaunchCommand{shell == captured.end() ? std::string("cmd.exe") : shell->second,
                       {"/C", std::string(kCodePageSwitch) + " & " + std::string(command)}};
}

std::string WindowsShellRules::variable_key(std::string_view name) const {
  std::string key(name);
  // Bytes outside a to z stay as they are, whatever the locale: ComSpec and COMSPEC share a key,
  // but é and É differ.
  std::ranges::transform(key, key.begin(), ascii_upper);
  return key;
}

namespace {

// An environment being layered, with each key's variables at hand: replacing a name costs one
// look-up, not a pass over every variable.
class LayeredEnvironment {
 public:
  LayeredEnvironment(const ShellRules& rules, const Environment& base) : rules_(rules) {
    for (const auto& [name, value] : base) {
      // The base may hold several spellings of one key; each stays until a layer replaces them.
      const auto [placed, added] = result_.emplace(name, value);
      if (added) by_key_[rules_.variable_key(name)].push_back(placed);
    }
  }
  // Drops each spelling of the key before inserting the new one: with Path and PATH in the base,
  // setting "path" under the Windows rules leaves only "path". The name must not refer to a string
  // inside result_, since the erase would destroy it first.
  void set(const std::string& name, const std::string& value) {
    auto& spellings = by_key_[rules_.variable_key(name)];
    for (const auto spelling : spellings) result_.erase(spelling);
    spellings.assign({result_.insert_or_assign(name, value).first});
  }
  Environment take() && { return std::move(result_); }

 private:
  const ShellRules& rules_;
  Environment result_;
  // Holds iterators into result_, which works because a std::map keeps its other iterators valid
  // when an element is inserted or erased.
  std::unordered_map<std::string, std::vector<Environment::iterator>> by_key_;
};

}  // namespace

Environment build_environment(const ShellRules& rules, const Environment& program, const Environment& captured,
                              const Environment& bee) {
  LayeredEnvironment layered(rules, program);
  for (const auto* layer : {&captured, &bee}) {
    for (const auto& [name, value] : *layer) layered.set(name, value);
  }
  // Set after the bee's own layer, so a bee cannot override the terminal variables.
  layered.set("TERM", std::string(kTerminalType));
  layered.set("COLORTERM", std::string(kColorTerminal));
  Environment result = std::move(layered).take();
  // Runs last so that it sees a locale from whichever layer set one, and adds its default only if
  // none did.
  rules.complete_environment(result);
  return result;
}

Result<std::optional<std::filesystem::path>> choose_working_folder(
    const ShellRules& rules, const std::optional<std::string>& requested, const Environment& environment,
    const std::function<bool(const std::filesystem::path&)>& is_folder) {
  // An empty request counts as no request and falls through to the home variable.
  if (requested && !requested->empty()) {
    if (!is_folder(*requested)) return fail(AppError::pty("working folder " + *requested + " does not exist"));
    return std::filesystem::path(*requested);
  }
  for (const auto& [name, value] : environment) {
    // Comparing keys lets UserProfile match under the Windows rules. A spelling with an empty
    // value or without a folder is passed over, and the search goes on.
    if (rules.variable_key(name) == rules.variable_key(rules.home_variable()) && !value.empty() && is_folder(value)) {
      return std::filesystem::path(value);
    }
  }
  return std::nullopt;
}

}  // namespace marplune::pty_bridge
