/*
 * Registers the commands that load and save the page's settings document, passing it to and from
 * the settings module unparsed and turning that module's errors into error replies.
 */
#include "commands/settings_commands.hpp"

#include "settings/settings_file.hpp"

namespace marplune::commands {

void register_settings_commands(CommandTable& table) {
  table.add("load_settings", {}, [](const CommandArgs&, CommandContext&) -> CommandReply {
    auto text = settings::load_settings();
    if (!text) return reply_error(text.error());
    return reply_json(Json(*text));
  });
  table.add("save_settings", {"json"}, [](const CommandArgs& args, CommandContext&) -> CommandReply {
    auto json = args.text("json");
    // A bad argument ends the command before anything is saved.
    if (!json) return std::unexpected(json.error());
    if (auto saved = settings::save_settings(*json); !saved) return reply_error(saved.error());
    return reply_null();
  });
}

}  // namespace marplune::commands
