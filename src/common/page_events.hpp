// The names of the events the core sends the page, in one place: every emitter takes its name
// from here, and a test holds these lists against the page's table (frontend/src/core/events.ts),
// so an event renamed on one side fails there. Payloads stay with the code that builds them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace marplune {

// The watched project file changed: the reloaded QuabConfig.
inline constexpr std::string_view kConfigReloadedEvent = "config:reloaded";
// A hook script asks for a desktop notice: {"body", "title"}.
inline constexpr std::string_view kHookNotifyEvent = "hook:notify";
// A hook script names the session of a folder: {"cwd", "name"}.
inline constexpr std::string_view kHookRenameEvent = "hook:rename";
// The registration of a start has ended; the page asks for the registrations' status again: {"port"}.
inline constexpr std::string_view kMcpRegisteredEvent = "mcp:registered";
// CPU and memory of every running bee: {"processes": [{"beeId", "pid", "cpuPercent", "memoryBytes"}]}.
inline constexpr std::string_view kMetricsUpdateEvent = "metrics:update";
// The queen asks for a desktop notice: {"body", "title"}.
inline constexpr std::string_view kQueenNotificationEvent = "notification:send";
// The queen ended a bee: {"beeId"}.
inline constexpr std::string_view kQueenBeeKilledEvent = "queen:bee-killed";
// The queen started a bee: its listing record and where the page places it.
inline constexpr std::string_view kQueenBeeSpawnedEvent = "queen:bee-spawned";
// A bee the queen started a child for becomes an orchestrator: {"beeId"}.
inline constexpr std::string_view kQueenPromoteOrchestratorEvent = "queen:promote-orchestrator";
// Token figures of the agent bees whose session logs brought news: {"tokens": [...]}.
inline constexpr std::string_view kTokensUpdateEvent = "tokens:update";
// Files dropped on the window: {"paths": [absolute paths, in drop order]}.
inline constexpr std::string_view kFileDropEvent = "window:file-drop";

inline constexpr std::array kCoreEvents = {
    kConfigReloadedEvent, kHookNotifyEvent,      kHookRenameEvent,
    kMcpRegisteredEvent,  kMetricsUpdateEvent,   kQueenNotificationEvent,
    kQueenBeeKilledEvent, kQueenBeeSpawnedEvent, kQueenPromoteOrchestratorEvent,
    kTokensUpdateEvent,   kFileDropEvent,
};

// Per-bee events are named by a prefix and the bee's id, so each terminal view hears its own bee.
// A bee's status changed: {"beeId", "status", "exitCode"}.
inline constexpr std::string_view kBeeStatusEventPrefix = "bee:status:";
// A crashed bee is due for its automatic restart: {"beeId", "name", "config"}.
inline constexpr std::string_view kBeeAutoRestartEventPrefix = "bee:auto-restart:";

inline constexpr std::array kCoreBeeEventPrefixes = {kBeeStatusEventPrefix, kBeeAutoRestartEventPrefix};

inline std::string bee_event(std::string_view prefix, std::string_view bee_id) {
  std::string name(prefix);
  name += bee_id;
  return name;
}

}  // namespace marplune
