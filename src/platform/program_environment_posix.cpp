/*
 * Copies the live environ array into a map, leaving out the names held in one function-local set.
 * set_engine_only_variable adds a name to that set once setenv has succeeded, and later
 * program_environment calls filter by it. No lock guards the set or environ.
 */
#include "platform/program_environment.hpp"

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/process_tree.hpp"

namespace marplune::platform {
namespace {

// Filled at start-up, before any thread starts; only read afterwards.
std::set<std::string, std::less<>>& engine_only_names() {
  static std::set<std::string, std::less<>> names;
  return names;
}

}  // namespace

std::map<std::string, std::string> program_environment() {
  const auto& hidden = engine_only_names();
  std::map<std::string, std::string> variables;
  for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    // An entry without '=' or starting with it has no usable name. The first '=' splits the rest,
    // so "A=b=c" gives the name A and the value "b=c".
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string_view name = text.substr(0, equals);
    if (hidden.contains(name)) continue;
    variables.emplace(std::string(name), std::string(text.substr(equals + 1)));
  }
  return variables;
}

std::vector<std::string> environment_entries(const std::map<std::string, std::string>& variables) {
  std::vector<std::string> entries;
  entries.reserve(variables.size());
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

void drop_inherited_bee_variables() {
  for (const std::string_view name : {kInstanceVariable, kBeeIdVariable, kPortVariable}) {
    ::unsetenv(std::string(name).c_str());
  }
}

Result<void> set_engine_only_variable(const std::string& name, const std::string& value) {
  // A variable that exists, even with an empty value, counts as set and isn't recorded. Repeating
  // a call that succeeded also ends here: the first value stays and the name remains hidden.
  if (std::getenv(name.c_str()) != nullptr) return {};
  if (::setenv(name.c_str(), value.c_str(), 0) != 0) return std::unexpected(AppError::io_from_errno());
  engine_only_names().insert(name);
  return {};
}

}  // namespace marplune::platform
