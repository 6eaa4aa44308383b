// Commands about the program itself: the token-tracking switch, which starts on at every start and
// is never saved.
#pragma once

#include "commands/command_table.hpp"

namespace marplune::commands {

void register_app_commands(CommandTable& table);

}  // namespace marplune::commands
