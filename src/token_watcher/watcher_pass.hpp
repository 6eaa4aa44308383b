// One pass of the token watcher: copy the registry's listing, follow the session log of every
// running agent bee (and once more of one that has stopped) and emit the figures that changed in
// at most one "tokens:update". The state kept between passes belongs to the caller (the watcher
// thread alone), so a pass can be driven directly, with any registry, home folder and sink.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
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
  // The bee's start as the registry gave it; a bee listed with another start is a new one.
  std::optional<std::chrono::system_clock::time_point> started;
  // log_path is the bee's own session (named by its command or written since its start), not
  // only the folder's newest, followed until the bee's tool writes one.
  bool settled = false;
  // Lines of log_path read from here on were written since the bee started, so a cost among them
  // is the bee's. Known at once for a log created since the start; else from the first line
  // stamped since then, or once what the log held when unchanged since the start has been read.
  bool costs_are_the_bees = true;
  bool costs_after_first_read = false;
  // The bee has stopped and what its tool wrote as it ended has been read.
  bool finished = false;
  // The figures last sent to the page; nothing sent yet reads as zero totals there.
  std::optional<TokenTotals> sent;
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
// gives no news for that bee in this pass. A bee is named in the event only when its figures
// differ from those last sent; after a failed emission they are sent again in the next pass.
std::chrono::milliseconds run_token_watcher_pass(const WatcherSources& sources, WatchStates& states);

}  // namespace marplune::token_watcher
