// Everything a queen tool may act on, handed in by the server so the tools run the same against
// the real registry and desktop as against the fakes of a test. The tools keep no state of their
// own apart from the id allocator's last issued millisecond.
#pragma once

#include <expected>
#include <string>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "common/json_fwd.hpp"
#include "mcp_tools/desktop_notifier.hpp"
#include "mcp_tools/queen_bee_ids.hpp"
#include "mcp_tools/settings_document_reader.hpp"
#include "process_manager/bee_operations.hpp"

namespace marplune::mcp_tools {

struct ToolServices {
  process_manager::BeeOperations& bees;
  EventSink& events;
  DesktopNotifier& notifier;
  SettingsDocumentReader& settings;
  QueenBeeIdAllocator& bee_ids;
  // The pause between the kill and the respawn of `restart_bee`.
  Sleeper& sleeper;
};

// A tool's value, or the plain error text that the caller sends as the JSON-RPC error message.
using ToolResult = std::expected<Json, std::string>;

}  // namespace marplune::mcp_tools
