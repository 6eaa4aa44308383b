// load_settings and save_settings: the page's settings document, stored as the page wrote it.
#pragma once

#include "commands/command_table.hpp"

namespace marplune::commands {

void register_settings_commands(CommandTable& table);

}  // namespace marplune::commands
