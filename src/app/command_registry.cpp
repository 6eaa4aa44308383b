/*
 * Fills one local table by passing it to the registration function of each command area in turn,
 * then hands it to the caller by value.
 */
#include "app/command_registry.hpp"

#include "commands/agent_tools/claude_hook.hpp"
#include "commands/agent_tools/gemini_telemetry.hpp"
#include "commands/agent_tools/mcp_registration.hpp"
#include "commands/app_commands.hpp"
#include "commands/bees/bee_commands.hpp"
#include "commands/desktop_integration/desktop_commands.hpp"
#include "commands/git/git_commands.hpp"
#include "commands/images/image_commands.hpp"
#include "commands/project_files/project_file_commands.hpp"
#include "commands/project_files/stack_detection.hpp"
#include "commands/settings_commands.hpp"

namespace marplune::app {

commands::CommandTable build_command_table() {
  commands::CommandTable table;
  commands::register_bee_commands(table);
  commands::register_settings_commands(table);
  commands::register_project_file_commands(table);
  commands::register_stack_commands(table);
  commands::register_git_commands(table);
  commands::register_mcp_registration_commands(table);
  commands::register_claude_hook_commands(table);
  commands::register_gemini_telemetry_commands(table);
  commands::register_app_commands(table);
  commands::register_image_commands(table);
  commands::register_desktop_commands(table);
  // Registration has to be complete at this point: start-up wraps the returned table as const and
  // shares it with the dispatcher, so no command can be added through it later.
  return table;
}

}  // namespace marplune::app
