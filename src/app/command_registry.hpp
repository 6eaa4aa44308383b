// The one place where the command table is assembled: every area of commands registers itself
// here. A command whose area has not landed is simply absent and answers "Command <name> not found".
#pragma once

#include "commands/command_table.hpp"

namespace marplune::app {

commands::CommandTable build_command_table();

}  // namespace marplune::app
