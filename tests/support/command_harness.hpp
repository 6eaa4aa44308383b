// Calls one command of a table the way the dispatcher does: by name, with a JSON arguments object.
#pragma once

#include <stdexcept>
#include <string>

#include "commands/command_table.hpp"

namespace marplune::testing {

inline commands::CommandReply call_command(const commands::CommandTable& table, const std::string& name,
                                           const Json& arguments, commands::CommandContext& context) {
  const auto* handler = table.find(name);
  if (handler == nullptr) throw std::logic_error("no command " + name);
  return (*handler)(table.arguments(name, arguments), context);
}

}  // namespace marplune::testing
