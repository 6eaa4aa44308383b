/*
 * Implements the tools that act on bees already registered, plus the desktop notification. Each
 * one checks its required arguments before it touches a service, and hands a service's error text
 * back as the tool's own error. Killing and notifying also emit an event for the page. No state is
 * kept here between calls; what lasts lives in the services passed in.
 */
#include "mcp_tools/bee_tools.hpp"

#include <chrono>

#include "common/base64.hpp"
#include "common/json.hpp"
#include "common/page_events.hpp"
#include "mcp_tools/input_translation.hpp"
#include "mcp_tools/tool_arguments.hpp"

namespace marplune::mcp_tools {
namespace {

constexpr auto kRestartPause = std::chrono::milliseconds(200);

const std::string kMissingBeeId = "missing 'bee_id'";

Json success() { return Json{{"success", true}}; }

}  // namespace

// A missing id is the only error here: the id is not looked up first, and the event is emitted
// after the removal call has returned.
ToolResult kill_bee_tool(const Json& arguments, ToolServices& services) {
  const auto bee_id = text_argument(arguments, "bee_id");
  if (!bee_id) return std::unexpected(kMissingBeeId);
  services.bees.remove_and_kill(*bee_id);
  (void)services.events.emit(kQueenBeeKilledEvent, Json{{"beeId", *bee_id}});
  return success();
}

// Replaces the bee under its old id, so callers can go on using the id they hold. Name and
// configuration are both fetched before the removal, since the entry they come from is then gone;
// if either is unavailable, the call ends before anything is killed.
ToolResult restart_bee_tool(const Json& arguments, ToolServices& services) {
  const auto bee_id = text_argument(arguments, "bee_id");
  if (!bee_id) return std::unexpected(kMissingBeeId);
  const auto info = services.bees.get_info(*bee_id);
  if (!info) return std::unexpected(info.error().text());
  // The stored configuration, not the listing: the bee keeps its environment and its type.
  const auto config = services.bees.get_config(*bee_id);
  if (!config) return std::unexpected(config.error().text());
  services.bees.remove_and_kill(*bee_id);
  // Holds the calling thread for the whole pause, which comes on top of the time the kill and the
  // spawn take.
  services.sleeper.sleep_for(kRestartPause);
  const auto spawned = services.bees.spawn_without_channel(*bee_id, info->name, *config);
  if (!spawned) return std::unexpected(spawned.error().text());
  return Json{{"beeId", spawned->id}, {"pid", optional_to_json<Json>(spawned->pid)}, {"status", "running"}};
}

ToolResult list_bees_tool(const Json&, ToolServices& services) {
  // Starting from an array makes the answer "[]" rather than null when there are no bees.
  Json records = Json::array();
  for (const auto& info : services.bees.list()) records.push_back(process_manager::to_json_value(info));
  return records;
}

ToolResult get_bee_status_tool(const Json& arguments, ToolServices& services) {
  const auto bee_id = text_argument(arguments, "bee_id");
  if (!bee_id) return std::unexpected(kMissingBeeId);
  const auto info = services.bees.get_info(*bee_id);
  if (!info) return std::unexpected(info.error().text());
  return process_manager::to_json_value(*info);
}

ToolResult read_output_tool(const Json& arguments, ToolServices& services) {
  const auto bee_id = text_argument(arguments, "bee_id");
  if (!bee_id) return std::unexpected(kMissingBeeId);
  // Stays empty when no count was given, which leaves the amount to read_output instead of asking
  // for zero bytes.
  std::optional<std::size_t> count;
  if (const auto n = count_argument(arguments, "last_n_bytes")) {
    // A count beyond what memory can hold asks for everything anyway.
    count = static_cast<std::size_t>(std::min<std::uint64_t>(*n, SIZE_MAX));
  }
  const auto encoding = text_argument(arguments, "encoding");
  // Only the exact text "base64" selects it; another value is not an error and gives UTF-8, which
  // the "encoding" member of the answer then reports.
  const bool as_base64 = encoding && *encoding == "base64";
  const auto bytes = services.bees.read_output(*bee_id, count);
  if (!bytes) return std::unexpected(bytes.error().text());
  // The size is that of the raw output, not of the encoded text: three bytes read as base64 are
  // reported as 3 though "output" has four characters. As UTF-8 the text is lossy, so base64 is
  // the choice for exact bytes.
  return Json{{"bytes", bytes->size()},
              {"encoding", as_base64 ? "base64" : "utf8"},
              {"output", as_base64 ? to_base64(*bytes) : lossy_utf8(*bytes)}};
}

ToolResult write_input_tool(const Json& arguments, ToolServices& services) {
  const auto bee_id = text_argument(arguments, "bee_id");
  if (!bee_id) return std::unexpected(kMissingBeeId);
  auto text = text_argument(arguments, "data");
  // "data" wins when both are present; "input" is accepted as a second name for it.
  if (!text) text = text_argument(arguments, "input");
  if (!text) return std::unexpected(std::string("missing 'data'"));
  // Escapes are turned into terminal bytes first: "ls" followed by a backslash and an n is written
  // as "ls" and a carriage return. No Enter is added for text that lacks one.
  const auto written = services.bees.write(*bee_id, translate_terminal_input(*text));
  if (!written) return std::unexpected(written.error().text());
  return success();
}

ToolResult notify_tool(const Json& arguments, ToolServices& services) {
  const auto title = text_argument(arguments, "title");
  if (!title) return std::unexpected(std::string("missing 'title'"));
  const auto body = text_argument(arguments, "body");
  if (!body) return std::unexpected(std::string("missing 'body'"));
  (void)services.events.emit(kQueenNotificationEvent, Json{{"body", *body}, {"title", *title}});
  // The event has gone out by now, so an error from here means only that the desktop notification
  // failed; the page was notified separately.
  const auto shown = services.notifier.show(*title, *body);
  if (!shown) return std::unexpected("Failed to send notification: " + shown.error());
  return success();
}

}  // namespace marplune::mcp_tools
