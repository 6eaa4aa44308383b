#include "commands/agent_tools/gemini_telemetry.hpp"

#include "commands/agent_tools/agent_tool_files.hpp"
#include "commands/agent_tools/json_text_splice.hpp"
#include "commands/agent_tools/tool_file_read.hpp"
#include "common/json.hpp"
#include "settings/data_dir.hpp"

namespace marplune::commands {
namespace {

std::filesystem::path gemini_dir() { return gemini_telemetry_home() / ".gemini"; }
std::filesystem::path settings_file() { return gemini_dir() / "settings.json"; }

// Replaces whatever the block held: Gemini must write to the file the token watcher reads.
Json telemetry_block() {
  return Json{
      {"enabled", true}, {"target", "local"}, {"outfile", lossy_utf8((gemini_dir() / "telemetry.log").string())}};
}

bool telemetry_enabled() {
  auto text = read_tool_file(settings_file(), kMaxToolJsonBytes);
  if (!text) return false;
  auto document = parse_json_members(*text, {"telemetry"});
  if (!document) return false;
  // find() on a value that is not an object finds nothing, so any shape reads as false.
  const auto telemetry = document->find("telemetry");
  if (telemetry == document->end()) return false;
  const auto flag = telemetry->find("enabled");
  return flag != telemetry->end() && flag->is_boolean() && flag->get<bool>();
}

Result<void> set_telemetry_enabled(bool enabled, const CommandContext& context) {
  const auto invalid_settings = [](std::string_view reason) {
    return AppError::config("Invalid gemini settings: " + std::string(reason));
  };
  // Turning telemetry off in a document of another shape finds nothing to turn off and succeeds.
  const JsonFileRules rules{.file = {.create_folder = false,
                                     .max_bytes = kMaxToolJsonBytes,
                                     .only_existing = false,
                                     .before_replace = context.before_replacing_file},
                            .members = {"telemetry"},
                            .invalid_document = invalid_settings,
                            .any_top_level = true};
  auto done = edit_json_file(settings_file(), rules, [&](Json& document) -> Result<void> {
    if (enabled) {
      if (document.is_null()) document = Json::object();
      if (!document.is_object()) return fail(invalid_settings(kNotAnObject));
      document["telemetry"] = telemetry_block();
    } else if (document.is_object()) {
      document.erase("telemetry");
    }
    return {};
  });
  // The settings view shows every failure of this switch as a configuration problem.
  if (!done && done.error().kind() == AppError::Kind::Io) return fail(AppError::config(done.error().detail()));
  return done;
}

}  // namespace

std::filesystem::path gemini_telemetry_home() {
  if (auto home = settings::environment_text("HOME")) return *home;
  return ".";
}

void register_gemini_telemetry_commands(CommandTable& table) {
  table.add("get_gemini_telemetry_enabled", {},
            [](const CommandArgs&, CommandContext&) -> CommandReply { return reply_json(Json(telemetry_enabled())); });
  table.add("set_gemini_telemetry_enabled", {"enabled"},
            [](const CommandArgs& args, CommandContext& context) -> CommandReply {
              auto enabled = args.boolean("enabled");
              if (!enabled) return std::unexpected(enabled.error());
              if (auto done = set_telemetry_enabled(*enabled, context); !done) return reply_error(done.error());
              return reply_null();
            });
}

}  // namespace marplune::commands
