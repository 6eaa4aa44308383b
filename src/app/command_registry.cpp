#include "app/command_registry.hpp"

#include "commands/app_commands.hpp"
#include "commands/bee_commands.hpp"
#include "commands/desktop_commands.hpp"
#include "commands/image_commands.hpp"
#include "commands/settings_commands.hpp"

namespace marplune::app {

commands::CommandTable build_command_table() {
  commands::CommandTable table;
  commands::register_bee_commands(table);
  commands::register_settings_commands(table);
  commands::register_app_commands(table);
  commands::register_image_commands(table);
  commands::register_desktop_commands(table);
  return table;
}

}  // namespace marplune::app
