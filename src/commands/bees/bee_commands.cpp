/*
 * Turns requests from the page into calls on the process manager or on a terminal channel. The
 * handlers share one shape: they read their arguments in turn, return the error of the first that
 * fails, and only then act, so a bad argument changes nothing. Argument errors go back as plain
 * text in std::unexpected, while errors from the manager pass through reply_error. spawn_bee and
 * restart_bee share spawn_args, which gathers the arguments and settles the working folder, and
 * spawn, which starts the bee and replies with its record.
 */
#include "commands/bees/bee_commands.hpp"

#include <chrono>
#include <filesystem>

#include "process_manager/process_manager.hpp"
#include "project/working_folder.hpp"

namespace marplune::commands {
namespace {

// An argument in its final type, or the error text that a handler hands back as its reply
// unchanged.
template <typename T>
using Arg = std::expected<T, std::string>;

Arg<project::BeeConfig> config_arg(const CommandArgs& args, const std::string& key) {
  auto value = args.value(key);
  if (!value) return std::unexpected(value.error());
  auto config = project::BeeConfig::from_command_arg(**value);
  // The configuration's own complaint is wrapped with the argument's key, so the caller learns
  // which argument it belongs to.
  if (!config) return std::unexpected(args.argument_error(key, config.error()));
  return config;
}

// A context without a resolver and a value the resolver does not know end in the same error, so on
// success the channel is never null and handlers use it unchecked.
Arg<ChannelPtr> channel_arg(const CommandArgs& args, const CommandContext& context, const std::string& key) {
  auto value = args.value(key);
  if (!value) return std::unexpected(value.error());
  ChannelPtr channel = context.resolve_channel ? context.resolve_channel(**value) : nullptr;
  if (!channel) {
    return std::unexpected(args.argument_error(
        key, "invalid type: " + to_compact(**value) + ", expected a string of the form __CHANNEL__:<id>"));
  }
  return channel;
}

// Sends bytes as an array of numbers, because terminal output need not be valid UTF-8, as a JSON
// string must be. Reading them as unsigned char keeps the byte 0xC3 as 195 instead of a negative
// number.
OrderedJson bytes_json(std::string_view bytes) {
  OrderedJson array = OrderedJson::array();
  for (unsigned char byte : bytes) array.push_back(byte);
  return array;
}

// The listing record and what a page that loads while bees run needs to show each where it was:
// its type, when it started (milliseconds since the epoch), whether the queen's bees work for it,
// and for a bee the queen started, the bee it works for and the project she named.
OrderedJson page_listing(const process_manager::ProcessManager& registry, const process_manager::BeeInfo& info) {
  OrderedJson record = process_manager::to_ordered_json(info);
  // The registry is asked again by id, apart from the call that made `info`; if it has no
  // configuration for the bee, the record goes out without "type".
  if (auto config = registry.get_config(info.id)) record["type"] = config->type;
  if (const auto& started = info.started_at) {
    // The cast drops fractions of a millisecond: 1.2345 seconds after the epoch gives 1234.
    record["startedAt"] = std::chrono::duration_cast<std::chrono::milliseconds>(started->time_since_epoch()).count();
  }
  record["orchestrator"] = registry.is_orchestrator(info.id);
  // Without a placement both members are left out, rather than sent as null.
  if (auto placement = registry.queen_placement(info.id)) {
    record["parentBeeId"] = optional_to_json<OrderedJson>(placement->parent_bee_id);
    record["projectId"] = placement->project_id;
  }
  return record;
}

// The folder of the bee's project file, or null for a bee of no project (the queen's own).
Arg<std::optional<std::filesystem::path>> project_folder_arg(const CommandArgs& args, const std::string& key) {
  auto value = args.value(key);
  if (!value) return std::unexpected(value.error());
  if ((*value)->is_null()) return std::optional<std::filesystem::path>();
  if (!(*value)->is_string()) {
    return std::unexpected(
        args.argument_error(key, "invalid type: " + to_compact(**value) + ", expected a string or null"));
  }
  return std::optional<std::filesystem::path>((*value)->get<std::string>());
}

// spawn_bee and restart_bee take the same arguments, in this order.
struct SpawnArgs {
  std::string bee_id;
  std::string name;
  project::BeeConfig config;
  bool interactive = false;
  ChannelPtr channel;
};

// The order of reading decides which error is reported: if both beeId and channel are bad, the
// caller hears about beeId. Nothing reaches the process manager from here, so a failure leaves
// running bees as they were.
Arg<SpawnArgs> spawn_args(const CommandArgs& args, const CommandContext& context) {
  SpawnArgs out;
  auto bee_id = args.text("beeId");
  if (!bee_id) return std::unexpected(bee_id.error());
  auto name = args.text("name");
  if (!name) return std::unexpected(name.error());
  auto config = config_arg(args, "config");
  if (!config) return std::unexpected(config.error());
  auto interactive = args.boolean("interactive");
  if (!interactive) return std::unexpected(interactive.error());
  auto channel = channel_arg(args, context, "channel");
  if (!channel) return std::unexpected(channel.error());
  auto project_folder = project_folder_arg(args, "projectDir");
  if (!project_folder) return std::unexpected(project_folder.error());
  // Resolved once here, so the bee's record, its listing and a restart from it name the real folder.
  config->working_dir = project::resolve_working_dir(config->working_dir, *project_folder);
  return SpawnArgs{std::move(*bee_id), std::move(*name), std::move(*config), *interactive, std::move(*channel)};
}

// `separator` is a view and must stay valid for the whole call; a temporary built in the caller's
// argument list lives long enough. The default is empty, which is what restart_bee uses.
CommandReply spawn(const SpawnArgs& args, CommandContext& context, std::string_view separator = {}) {
  auto info =
      context.process_manager->spawn(args.bee_id, args.name, args.config, args.interactive, args.channel, separator);
  if (!info) return reply_error(info.error());
  return reply_json(process_manager::to_ordered_json(*info));
}

}  // namespace

// Handlers use context.process_manager without a null check, so it must be set before a bee
// command runs. spawn_bee, restart_bee and kill_bee name no lane and get the table's default; the
// others run on the terminal lane.
void register_bee_commands(CommandTable& table) {
  // With a `separator`, a bee whose process ended keeps its output before the new run's.
  table.add("spawn_bee", {"beeId", "name", "config", "interactive", "channel", "projectDir", "separator"},
            [](const CommandArgs& args, CommandContext& context) -> CommandReply {
              auto spawn_with = spawn_args(args, context);
              if (!spawn_with) return std::unexpected(spawn_with.error());
              auto separator = args.optional_text("separator");
              if (!separator) return std::unexpected(separator.error());
              // A request without a separator is passed on as an empty one.
              return spawn(*spawn_with, context, separator->value_or(""));
            });
  table.add("restart_bee", {"beeId", "name", "config", "interactive", "channel", "projectDir"},
            [](const CommandArgs& args, CommandContext& context) -> CommandReply {
              auto spawn_with = spawn_args(args, context);
              if (!spawn_with) return std::unexpected(spawn_with.error());
              // Comes after all arguments have been read, so a malformed request leaves the
              // running bee alone. Once this has run, a spawn that fails does not bring the old
              // bee back; the caller gets the spawn error.
              context.process_manager->remove_and_kill(spawn_with->bee_id);
              return spawn(*spawn_with, context);
            });
  table.add("kill_bee", {"beeId"}, [](const CommandArgs& args, CommandContext& context) -> CommandReply {
    auto bee_id = args.text("beeId");
    if (!bee_id) return std::unexpected(bee_id.error());
    context.process_manager->kill(*bee_id);
    // The reply is null once the manager's call returns; no outcome of the kill is reported in it.
    return reply_null();
  });
  table.add(
      "write_pty", {"beeId", "data"},
      [](const CommandArgs& args, CommandContext& context) -> CommandReply {
        auto bee_id = args.text("beeId");
        if (!bee_id) return std::unexpected(bee_id.error());
        auto data = args.bytes("data");
        if (!data) return std::unexpected(data.error());
        // The view covers the decoded bytes without copying them and carries their length, so zero
        // bytes in the input do not cut it short. `data` has to live until write returns.
        auto written = context.process_manager->write(
            *bee_id, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (!written) return reply_error(written.error());
        return reply_null();
      },
      CommandLane::Terminal);
  table.add(
      "resize_pty", {"beeId", "cols", "rows"},
      [](const CommandArgs& args, CommandContext& context) -> CommandReply {
        auto bee_id = args.text("beeId");
        if (!bee_id) return std::unexpected(bee_id.error());
        // Both sizes are read as 16-bit values before the resize, so a bad row count never leaves
        // only the columns changed.
        auto cols = args.u16("cols");
        if (!cols) return std::unexpected(cols.error());
        auto rows = args.u16("rows");
        if (!rows) return std::unexpected(rows.error());
        auto resized = context.process_manager->resize(*bee_id, *cols, *rows);
        if (!resized) return reply_error(resized.error());
        return reply_null();
      },
      CommandLane::Terminal);
  table.add(
      "list_bees", {},
      [](const CommandArgs&, CommandContext& context) -> CommandReply {
        // With no bees the reply is an empty array, not null. Each record is completed by further
        // lookups after list() has returned.
        OrderedJson bees = OrderedJson::array();
        for (const auto& info : context.process_manager->list())
          bees.push_back(page_listing(*context.process_manager, info));
        return reply_json(bees);
      },
      CommandLane::Terminal);
  table.add(
      "get_bee_status", {"beeId"},
      [](const CommandArgs& args, CommandContext& context) -> CommandReply {
        auto bee_id = args.text("beeId");
        if (!bee_id) return std::unexpected(bee_id.error());
        auto info = context.process_manager->get_info(*bee_id);
        if (!info) return reply_error(info.error());
        // Replies with the plain record, without the type, start time and placement members that
        // page_listing adds for list_bees.
        return reply_json(process_manager::to_ordered_json(*info));
      },
      CommandLane::Terminal);
  table.add(
      "attach_channel", {"beeId", "channel"},
      [](const CommandArgs& args, CommandContext& context) -> CommandReply {
        auto bee_id = args.text("beeId");
        if (!bee_id) return std::unexpected(bee_id.error());
        auto channel = channel_arg(args, context, "channel");
        if (!channel) return std::unexpected(channel.error());
        // The manager takes over the channel, and the output it had buffered comes back in this
        // reply, as numbers, for the page to draw.
        auto buffered = context.process_manager->attach_channel(*bee_id, std::move(*channel));
        if (!buffered) return reply_error(buffered.error());
        return reply_json(bytes_json(*buffered));
      },
      CommandLane::Terminal);
  // The widget's reports on its channel. On the terminal lane: a paused bee waits for them, so
  // they must never queue behind git.
  table.add(
      "acknowledge_channel", {"channel", "bytes"},
      [](const CommandArgs& args, CommandContext& context) -> CommandReply {
        auto channel = channel_arg(args, context, "channel");
        if (!channel) return std::unexpected(channel.error());
        auto bytes = args.u32("bytes");
        // The count is read before the channel is told anything, so an unreadable one acknowledges
        // nothing.
        if (!bytes) return std::unexpected(bytes.error());
        (*channel)->acknowledge(*bytes);
        return reply_null();
      },
      CommandLane::Terminal);
  table.add(
      "close_channel", {"channel"},
      [](const CommandArgs& args, CommandContext& context) -> CommandReply {
        auto channel = channel_arg(args, context, "channel");
        if (!channel) return std::unexpected(channel.error());
        (*channel)->close();
        return reply_null();
      },
      CommandLane::Terminal);
  // A pane hidden or shown: requests only, or everything again; the reply says whether output
  // went by unseen, so a pane shown again knows whether what it holds is still current.
  table.add(
      "filter_channel", {"channel", "queriesOnly"},
      [](const CommandArgs& args, CommandContext& context) -> CommandReply {
        auto channel = channel_arg(args, context, "channel");
        if (!channel) return std::unexpected(channel.error());
        auto queries_only = args.boolean("queriesOnly");
        if (!queries_only) return std::unexpected(queries_only.error());
        // true asks for requests only, false for all output again. The call both switches the
        // filter and yields the answer, so it is made exactly once per command.
        return reply_json(Json((*channel)->receive_queries_only(*queries_only)));
      },
      CommandLane::Terminal);
}

}  // namespace marplune::commands
