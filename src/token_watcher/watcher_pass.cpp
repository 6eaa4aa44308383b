#include "token_watcher/watcher_pass.hpp"

#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/json.hpp"
#include "token_watcher/agent_bees.hpp"
#include "token_watcher/claude_subagents.hpp"
#include "token_watcher/codex_usage.hpp"
#include "token_watcher/log_file.hpp"
#include "token_watcher/log_tail_reader.hpp"
#include "token_watcher/session_log_discovery.hpp"
#include "token_watcher/token_update_payload.hpp"

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;

// Claude lines add to the totals; Codex lines carry cumulative figures that replace them.
std::function<void(std::string_view)> line_parser_for(WatchState& state) {
  if (state.kind == AgentKind::Codex) {
    return [&state](std::string_view line) { parse_codex_usage_line(line, state.totals); };
  }
  return [&state](std::string_view line) { parse_claude_usage_line(line, state.totals, state.claude_responses); };
}

// Reads what each subagent transcript of a Claude session gained, a new one from its start;
// returns the number of lines read. The ledger is the session's, so a response is counted once
// whichever file holds it.
std::size_t read_subagent_news(WatchState& state) {
  const auto parse = [&state](std::string_view line) {
    parse_claude_usage_line(line, state.totals, state.claude_responses, ClaudeTranscript::Subagent);
  };
  const fs::path folder = claude_subagent_folder(state.log_path);
  std::size_t lines = 0;
  for (const auto& name : claude_subagent_transcripts(state.log_path)) {
    std::uint64_t& offset = state.subagent_offsets[name];
    const TailProgress progress = stream_lines_since(folder / name, offset, parse);
    if (progress.lines == 0) continue;
    offset = progress.offset;
    lines += progress.lines;
  }
  return lines;
}

// A new bee's log is counted from its first byte.
void read_from_start(WatchState& state) {
  if (state.kind == AgentKind::Gemini) {
    if (const auto reading = state.gemini_tail.read(state.log_path)) {
      reading->sums.apply_to(state.totals);
      state.offset = reading->length;
    }
    return;
  }
  state.offset = stream_lines_since(state.log_path, 0, line_parser_for(state)).offset;
  if (state.kind == AgentKind::Claude) read_subagent_news(state);
}

// The bee has started another log: only what is appended to it from now on counts.
void switch_log(WatchState& state, fs::path log_path) {
  state.log_path = std::move(log_path);
  state.offset = file_size_or_zero(state.log_path);
  state.totals = {};
  state.claude_responses = {};
  state.subagent_offsets.clear();
  // Like the log itself, its subagents' transcripts count from what they gain after the switch.
  if (state.kind == AgentKind::Claude) {
    const fs::path folder = claude_subagent_folder(state.log_path);
    for (auto& name : claude_subagent_transcripts(state.log_path)) {
      const std::uint64_t size = file_size_or_zero(folder / name);
      state.subagent_offsets.emplace(std::move(name), size);
    }
  }
  state.gemini_tail.restart();
}

// Reads what is new in the bee's log; true when that makes a record.
bool read_news(WatchState& state) {
  if (state.kind == AgentKind::Gemini) {
    // The shared telemetry log is summed whole, so any change of its length is news.
    if (file_size_or_zero(state.log_path) == state.offset) return false;
    const auto reading = state.gemini_tail.read(state.log_path);
    if (!reading) return false;
    reading->sums.apply_to(state.totals);
    state.offset = reading->length;
    return true;
  }
  const TailProgress progress = stream_lines_since(state.log_path, state.offset, line_parser_for(state));
  if (progress.lines > 0) state.offset = progress.offset;
  const std::size_t subagent_lines = state.kind == AgentKind::Claude ? read_subagent_news(state) : 0;
  return progress.lines + subagent_lines > 0;
}

}  // namespace

std::chrono::milliseconds run_token_watcher_pass(const WatcherSources& sources, WatchStates& states) {
  if (!sources.tracking_enabled.load(std::memory_order_relaxed)) return kPauseWhileIdle;

  const std::vector<AgentBee> candidates = agent_bees(sources.registry.list());
  if (candidates.empty()) {
    states.clear();
    return kPauseWhileIdle;
  }
  std::unordered_set<std::string_view> candidate_ids;
  for (const auto& candidate : candidates) candidate_ids.insert(candidate.bee_id);
  std::erase_if(states, [&](const auto& entry) { return !candidate_ids.contains(entry.first); });

  std::vector<TokenUsage> records;
  for (const auto& candidate : candidates) {
    const std::string working_dir = candidate.working_dir.value_or(".");
    auto known = states.find(candidate.bee_id);
    if (known == states.end()) {
      auto log_path = find_session_log(candidate.kind, working_dir, sources.home);
      if (!log_path) continue;
      WatchState state;
      state.log_path = std::move(*log_path);
      state.kind = candidate.kind;
      read_from_start(state);
      known = states.emplace(candidate.bee_id, std::move(state)).first;
      const TokenTotals& totals = known->second.totals;
      // Cache counts or a cost alone are no usage worth showing for a bee the page has not seen.
      if (totals.input > 0 || totals.output > 0) records.push_back({candidate.bee_id, totals});
      if (candidate.kind == AgentKind::Gemini) continue;
      // Claude and Codex bees go on at once: lines appended since, or a newer log, count now.
    }
    WatchState& state = known->second;
    // Looked up with the kind of the bee's current command; read with the kind it started with.
    if (auto log_path = find_session_log(candidate.kind, working_dir, sources.home);
        log_path && *log_path != state.log_path) {
      switch_log(state, std::move(*log_path));
    }
    if (read_news(state)) records.push_back({candidate.bee_id, state.totals});
  }

  if (!records.empty()) (void)sources.sink.emit(kTokensUpdateEvent, token_update_payload(records));
  return kPauseAfterPass;
}

}  // namespace marplune::token_watcher
