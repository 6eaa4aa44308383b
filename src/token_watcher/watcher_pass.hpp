// One pass of the token watcher: copy the registry's listing, follow the session log of every
// running agent bee and emit the figures that changed in at most one "tokens:update". The state
// kept between passes belongs to the caller (the watcher thread alone), so a pass can be driven
// directly, with any registry, home folder and sink.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>

#include "common/event_sink.hpp"
#include "process_manager/bee_operations.hpp"
#include "token_watcher/claude_usage.hpp"
#include "token_watcher/gemini_telemetry_tail.hpp"
#include "token_watcher/token_totals.hpp"

namespace marplune::token_watcher {

// Polling, not file-change notification: agents append often and a few seconds' delay is fine.
inline constexpr std::chrono::milliseconds kPauseAfterPass = std::chrono::seconds(5);
// Tracking off or no agent bee running: nothing to show, so look less often.
inline constexpr std::chrono::milliseconds kPauseWhileIdle = std::chrono::seconds(15);

// What is kept for one bee between passes.
struct WatchState {
  std::filesystem::path log_path;
  std::uint64_t offset = 0;  // bytes of log_path consumed (Gemini: its length at the last read)
  TokenTotals totals;
  AgentKind kind = AgentKind::Claude;     // fixed when the state is made; decides how the log is read
  ClaudeResponseLedger claude_responses;  // responses of log_path and its subagents already counted
  // Claude: bytes consumed of each subagent transcript of log_path, by file name.
  std::map<std::string, std::uint64_t> subagent_offsets;
  GeminiTelemetryTail gemini_tail;  // sums over log_path read so far
};

// Bee id to its state.
using WatchStates = std::unordered_map<std::string, WatchState>;

struct WatcherSources {
  const process_manager::BeeOperations& registry;
  const std::atomic<bool>& tracking_enabled;
  const std::filesystem::path& home;
  EventSink& sink;
};

// Runs one pass and returns how long to sleep before the next. Reports no error: what fails
// gives no news for that bee in this pass; a failed emission is dropped.
std::chrono::milliseconds run_token_watcher_pass(const WatcherSources& sources, WatchStates& states);

}  // namespace marplune::token_watcher
