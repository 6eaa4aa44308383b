#include "token_watcher/watcher_pass.hpp"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/page_events.hpp"
#include "token_watcher/agent_bees.hpp"
#include "token_watcher/bee_start.hpp"
#include "token_watcher/claude_subagents.hpp"
#include "token_watcher/codex_usage.hpp"
#include "token_watcher/folder_listing.hpp"
#include "token_watcher/log_file.hpp"
#include "token_watcher/log_tail_reader.hpp"
#include "token_watcher/session_log_discovery.hpp"
#include "token_watcher/session_log_rules.hpp"
#include "token_watcher/token_update_payload.hpp"

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;

// Claude lines add to the totals; Codex lines carry cumulative figures that replace them.
std::function<void(std::string_view)> line_parser_for(WatchState& state) {
  if (state.kind == AgentKind::Codex) {
    return [&state](std::string_view line) { parse_codex_usage_line(line, state.totals); };
  }
  return [&state](std::string_view line) {
    // Lines are appended in time order: from the first one stamped since the start, all are the bee's.
    if (!state.costs_are_the_bees && state.started) {
      if (const auto stamp = log_line_timestamp(line); stamp && *stamp >= *state.started) {
        state.costs_are_the_bees = true;
      }
    }
    parse_claude_usage_line(
        line, state.totals, state.claude_responses,
        state.costs_are_the_bees ? ClaudeTranscript::Session : ClaudeTranscript::SessionBeforeBeeStart);
  };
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

// Starts following `log` from its first byte: its tokens are the session's, whoever wrote them;
// a cost among them counts only when written since the bee started.
void follow(WatchState& state, const FoundSessionLog& log) {
  state.log_path = log.path;
  state.offset = 0;
  state.totals = {};
  state.claude_responses = {};
  state.subagent_offsets.clear();
  state.gemini_tail.restart();
  state.costs_are_the_bees = true;
  state.costs_after_first_read = false;
  if (state.started && state.kind == AgentKind::Claude) {
    const FileTime started = file_time_of(*state.started);
    if (!(log.settled && log.created >= started)) {
      state.costs_are_the_bees = false;
      // Unwritten since the start, it holds only an earlier run's lines; what comes later is the bee's.
      const auto written = modified_time(log.path);
      state.costs_after_first_read = written && *written < started;
    }
  }
  if (state.kind == AgentKind::Gemini) {
    if (const auto reading = state.gemini_tail.read(state.log_path)) {
      reading->sums.apply_to(state.totals);
      state.offset = reading->length;
    }
    return;
  }
  state.offset = stream_lines_since(state.log_path, 0, line_parser_for(state)).offset;
  if (state.kind == AgentKind::Claude) read_subagent_news(state);
  if (state.costs_after_first_read) state.costs_are_the_bees = true;
}

// Reads what is new in the bee's log.
void read_news(WatchState& state) {
  if (state.kind == AgentKind::Gemini) {
    // The shared telemetry log is summed whole; only a change of its length can bring news.
    if (file_size_or_zero(state.log_path) == state.offset) return;
    const auto reading = state.gemini_tail.read(state.log_path);
    if (!reading) return;
    reading->sums.apply_to(state.totals);
    state.offset = reading->length;
    return;
  }
  const TailProgress progress = stream_lines_since(state.log_path, state.offset, line_parser_for(state));
  if (progress.lines > 0) state.offset = progress.offset;
  if (state.kind == AgentKind::Claude) read_subagent_news(state);
}

using AgentsById = std::unordered_map<std::string_view, const AgentBee*>;

BeeSessionQuery query_for(const AgentBee& bee, std::string_view working_dir, const fs::path& home,
                          const WatchStates& states, const AgentsById& agents) {
  const auto known = states.find(bee.bee_id);
  BeeSessionQuery query{
      .kind = known != states.end() ? known->second.kind : bee.kind,
      .working_dir = working_dir,
      .home = home,
      .named_session = session_named_by_command(bee.kind, bee.command),
  };
  if (bee.started_at) query.started = file_time_of(*bee.started_at);
  // The logs other running bees follow as their own, their choices in this pass included.
  for (const auto& [bee_id, state] : states) {
    if (bee_id != bee.bee_id && state.settled && agents.at(bee_id)->running) {
      query.followed_by_others.insert(state.log_path);
    }
  }
  return query;
}

}  // namespace

std::chrono::milliseconds run_token_watcher_pass(const WatcherSources& sources, WatchStates& states) {
  if (!sources.tracking_enabled.load(std::memory_order_relaxed)) return kPauseWhileIdle;

  const std::vector<AgentBee> agents = agent_bees(sources.registry.list());
  AgentsById agents_by_id;
  for (const auto& agent : agents) agents_by_id.emplace(agent.bee_id, &agent);
  // A bee gone from the listing is forgotten; one listed with another start, or running again
  // after its last read, is a new bee.
  std::erase_if(states, [&](const auto& entry) {
    const auto agent = agents_by_id.find(entry.first);
    return agent == agents_by_id.end() || agent->second->started_at != entry.second.started ||
           (agent->second->running && entry.second.finished);
  });

  const auto working_dir_of = [](const AgentBee& agent) { return agent.working_dir.value_or("."); };

  // Bees without a log of their own choose first, so a session another bee has just begun is
  // taken when the bees that have one look for a new session of their own.
  for (const auto& agent : agents) {
    auto known = states.find(agent.bee_id);
    if (known != states.end() && (known->second.settled || known->second.finished)) continue;
    const std::string working_dir = working_dir_of(agent);
    WatchState* state = known != states.end() ? &known->second : nullptr;
    const auto found = find_bee_session_log(query_for(agent, working_dir, sources.home, states, agents_by_id));
    if (!found) continue;
    if (state == nullptr) {
      state = &states[agent.bee_id];
      state->kind = agent.kind;
      state->started = agent.started_at;
      follow(*state, *found);
    } else if (found->path != state->log_path) {
      follow(*state, *found);
    }
    state->settled = found->settled;
  }
  for (const auto& agent : agents) {
    const auto known = states.find(agent.bee_id);
    if (known == states.end() || !known->second.settled || known->second.finished || !agent.running) continue;
    WatchState& state = known->second;
    const std::string working_dir = working_dir_of(agent);
    if (const auto found =
            find_new_session_log(query_for(agent, working_dir, sources.home, states, agents_by_id), state.log_path)) {
      follow(state, *found);
    }
  }

  bool any_running = false;
  std::vector<TokenUsage> records;
  for (const auto& agent : agents) {
    any_running = any_running || agent.running;
    const auto known = states.find(agent.bee_id);
    if (known == states.end() || known->second.finished) continue;
    WatchState& state = known->second;
    read_news(state);
    // Its tool has ended: this read took in what it wrote as it did.
    if (!agent.running) state.finished = true;
    if (state.totals != state.sent.value_or(TokenTotals{})) records.push_back({agent.bee_id, state.totals});
  }

  if (!records.empty() && sources.sink.emit(kTokensUpdateEvent, token_update_payload(records))) {
    for (const auto& record : records) states.at(record.bee_id).sent = record.totals;
  }
  return any_running ? kPauseAfterPass : kPauseWhileIdle;
}

}  // namespace marplune::token_watcher
