/*
 * Registers the command that stores the given boolean in the shared token-tracking switch; when
 * the argument cannot be read, its error is returned and the switch keeps its value.
 */
#include "commands/app_commands.hpp"

namespace marplune::commands {

void register_app_commands(CommandTable& table) {
  table.add("set_token_tracking_enabled", {"enabled"},
            [](const CommandArgs& args, CommandContext& context) -> CommandReply {
              auto enabled = args.boolean("enabled");
              if (!enabled) return std::unexpected(enabled.error());
              context.token_tracking->store(*enabled);
              return reply_null();
            });
}

}  // namespace marplune::commands
