// The commands through which the page drives the bee registry: spawn, restart, kill, input, resize,
// status, listing and re-attaching a terminal, and the terminal widget's acknowledgements of its
// channel. Each is a thin layer over the registry's or the channel's operations; their result or
// error goes back unchanged.
#pragma once

#include "commands/command_table.hpp"

namespace marplune::commands {

void register_bee_commands(CommandTable& table);

}  // namespace marplune::commands
