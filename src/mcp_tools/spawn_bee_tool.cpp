/*
 * Turns one `spawn_bee` call into a started bee and the records and events that go with it.
 * Arguments come first: a missing folder is borrowed from a running bee, a missing agent command
 * is looked up in the settings, and an error there returns before an id is issued or a process
 * started. The spawn follows, then the choice of a parent, which needs the new bee's id. Records
 * go into the registry before the matching event is emitted.
 */
#include "mcp_tools/spawn_bee_tool.hpp"

#include <spdlog/fmt/fmt.h>

#include "common/json.hpp"
#include "common/log.hpp"
#include "common/page_events.hpp"
#include "common/unicode_text.hpp"
#include "mcp_tools/tool_arguments.hpp"

namespace marplune::mcp_tools {
namespace {

using process_manager::BeeInfo;
using process_manager::BeeStatus;

// Shared by the folder default and the parent search, so a bee the queen started neither passes on
// its folder nor becomes a parent by itself.
bool may_lend_defaults(const BeeInfo& bee) { return bee.status == BeeStatus::Running && !is_queen_bee_id(bee.id); }

// The working folder of the oldest running bee that the queen did not start; the search stops at
// that bee even when it has no folder.
std::optional<std::string> default_working_dir(const process_manager::BeeOperations& bees) {
  const auto lender = bees.oldest_bee(may_lend_defaults);
  return lender ? lender->working_dir : std::nullopt;
}

// Picks the oldest eligible bee working in the same folder. The search runs after the spawn, so
// `new_id` is excluded to keep the new bee from becoming its own parent. Folders are compared as
// text apart from trailing slashes: "/work/app/" matches "/work/app", but a link to that folder
// does not.
std::optional<std::string> automatic_parent(const process_manager::BeeOperations& bees, const std::string& new_id,
                                            std::string_view working_dir) {
  const auto wanted = without_trailing_slashes(working_dir);
  const auto parent = bees.oldest_bee([&](const BeeInfo& bee) {
    return bee.id != new_id && may_lend_defaults(bee) && bee.working_dir &&
           without_trailing_slashes(*bee.working_dir) == wanted;
  });
  return parent ? std::optional(parent->id) : std::nullopt;
}

std::string optional_text(const std::optional<std::string>& value) {
  return value ? fmt::format("Some(\"{}\")", *value) : "None";
}

// One line of what this spawn decided; the other bees stay out of it, so a spawn costs the same
// with a thousand bees as with one.
void log_spawn(const std::string& bee_id, const std::optional<std::string>& working_dir,
               const std::optional<std::string>& parent) {
  const auto logger = log::target(log::kMcpTools);
  // Checked first because the arguments of `info` would otherwise be formatted even when the line
  // is dropped.
  if (!logger->should_log(spdlog::level::info)) return;
  logger->info("MCP spawn_bee: bee_id={}, wd={}, effective_parent={}", bee_id, optional_text(working_dir),
               optional_text(parent));
}

}  // namespace

// The result is a view into the caller's text and must not outlive it. "/a//" becomes "/a", and
// "/" becomes the empty view.
std::string_view without_trailing_slashes(std::string_view folder) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return folder;
}

// Searches the enabled entries twice: first for the given name, then for a fallback of detected
// type "claude". An empty `agentTools` array passes the array check and ends in the "No matching"
// error.
std::expected<std::string, std::string> agent_command_for(std::string_view name,
                                                          const std::optional<std::string>& settings_text) {
  if (!settings_text) {
    return std::unexpected(
        std::string("Could not read Marplune settings. Configure Agent Tools in Settings > Agents."));
  }
  // `tools` and `chosen` point into this document, so it has to live until the command is copied
  // out.
  const auto document = parse_json(*settings_text);
  if (!document) return std::unexpected(std::string("Invalid settings file"));
  const Json* tools = nullptr;
  if (document->is_object()) {
    const auto found = document->find("agentTools");
    if (found != document->end() && found->is_array()) tools = &*found;
  }
  if (tools == nullptr) return std::unexpected(std::string("No agent tools configured in Marplune settings"));

  // Only a literal JSON true counts; a missing flag, 1 or "true" leaves the entry out.
  const auto enabled = [](const Json& entry) {
    const auto flag = entry.is_object() ? entry.find("enabled") : entry.end();
    return entry.is_object() && flag != entry.end() && flag->is_boolean() && flag->get<bool>();
  };
  const auto sought = full_lower_case(name);
  const auto lowered_equals_sought = [&](const Json& entry, std::string_view key) {
    const auto text = text_argument(entry, key);
    return text && full_lower_case(*text) == sought;
  };
  const Json* chosen = nullptr;
  // Document order decides, not which key matched: for the name "Codex", an earlier entry with
  // detectedType "codex" beats a later one named "Codex".
  for (const auto& entry : *tools) {
    if (enabled(entry) && (lowered_equals_sought(entry, "name") || lowered_equals_sought(entry, "detectedType"))) {
      chosen = &entry;
      break;
    }
  }
  if (chosen == nullptr) {
    for (const auto& entry : *tools) {
      // Unlike the first pass this comparison is exact, so "Claude" does not match. A task name
      // such as "Code Reviewer" that no entry carries ends up here.
      if (enabled(entry) && text_argument(entry, "detectedType") == "claude") {
        chosen = &entry;
        break;
      }
    }
  }
  if (chosen == nullptr) {
    return std::unexpected(std::string("No matching enabled agent tool found. Configure in Settings > Agents."));
  }
  std::string command = text_argument(*chosen, "command").value_or("claude");
  // Arguments are appended as written, without quoting: "claude" with "--verbose" gives "claude
  // --verbose".
  if (const auto args = text_argument(*chosen, "defaultArgs"); args && !args->empty()) command += " " + *args;
  return command;
}

ToolResult spawn_bee_tool(const Json& arguments, ToolServices& services) {
  const auto name = text_argument(arguments, "name");
  if (!name) return std::unexpected(std::string("missing 'name'"));

  const auto given_dir = text_argument(arguments, "working_dir");
  const auto working_dir = given_dir ? given_dir : default_working_dir(services.bees);

  const auto given_command = text_argument(arguments, "command");
  const auto given_type = text_argument(arguments, "type");
  std::string command;
  std::string type;
  // An explicit command wins even when the type is "agent", and the settings are then not read.
  // Without a command, only the type "agent" avoids the error below.
  if (given_command) {
    command = *given_command;
    type = given_type.value_or("command");
  } else if (given_type == "agent") {
    auto resolved = agent_command_for(*name, services.settings.read_settings_text());
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    command = std::move(*resolved);
    type = "agent";
  } else {
    return std::unexpected(std::string("missing 'command'"));
  }

  project::BeeConfig config;
  config.command = command;
  config.working_dir = working_dir;
  config.type = type;
  if (const Json* env = object_argument(arguments, "env")) {
    for (const auto& [key, value] : env->items()) {
      // Values that are not strings are skipped without an error: {"PORT": 80, "HOST": "x"} sets
      // only HOST.
      if (value.is_string()) config.env.emplace(key, value.get<std::string>());
    }
  }
  // The folder used here may be the borrowed one, so "queen" remains only when no folder was given
  // or found.
  const std::string project = text_argument(arguments, "project_id").value_or(working_dir.value_or("queen"));

  const std::string bee_id = services.bee_ids.next_id(*name);
  const auto spawned = services.bees.spawn_without_channel(bee_id, *name, config);
  if (!spawned) return std::unexpected(spawned.error().text());

  std::optional<std::string> parent = text_argument(arguments, "parent_id");
  // A given `parent_id` is used as it stands, without a lookup in the registry.
  if (!parent && working_dir) parent = automatic_parent(services.bees, spawned->id, *working_dir);
  log_spawn(spawned->id, working_dir, parent);
  // Kept for a page that loads after the event below has gone by.
  services.bees.record_queen_placement(spawned->id, {parent, project});

  // The parent is announced as an orchestrator before the event for its new child goes out.
  if (parent) {
    services.bees.record_orchestrator(*parent);
    (void)services.events.emit(kQueenPromoteOrchestratorEvent, Json{{"beeId", *parent}});
  }
  (void)services.events.emit(kQueenBeeSpawnedEvent, Json{{"beeId", spawned->id},
                                                         {"command", spawned->command},
                                                         {"name", spawned->name},
                                                         {"parentBeeId", optional_to_json<Json>(parent)},
                                                         {"pid", optional_to_json<Json>(spawned->pid)},
                                                         {"projectId", project},
                                                         {"status", "running"},
                                                         {"type", type},
                                                         {"workingDir", optional_to_json<Json>(spawned->working_dir)}});
  return Json{{"beeId", spawned->id}, {"pid", optional_to_json<Json>(spawned->pid)}, {"status", "running"}};
}

}  // namespace marplune::mcp_tools
