// Commands for images, the clipboard and temporary files: the page cannot reach the clipboard or
// the disk itself, and agents in a terminal open pasted or dropped images from the paths these give.
#pragma once

#include "commands/command_table.hpp"

namespace marplune::commands {

void register_image_commands(CommandTable& table);

}  // namespace marplune::commands
