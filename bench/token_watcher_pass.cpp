// Token watcher pass cost against session-log size.
//
// Input: a temporary HOME with 50 running agent bees (25 Claude Code, 25 Codex), each with its
// own session log; the logs are shaped like real ones (large tool-result lines without usage,
// each response written as two lines repeating its usage, a Claude "cost-state" line after each
// turn) and each Claude session has three subagent transcripts beside it
// ("<session>/subagents/agent-<id>.jsonl", sidechain lines) holding a quarter of its bytes; all
// logs total 10 MB, then 1 GB. One pass reads every log from its start; then every session log
// and one transcript per Claude session gain one response and a second pass runs. Then the same
// for one Claude Code bee alone: a 2 MiB and a 200 MiB session log, each with four subagent
// transcripts of a tenth of its size.
// Measured: wall time and bytes read (/proc/self/io rchar) per pass. The second pass should cost
// the same for both sizes: it reads only the appended bytes (plus the Codex header lines that
// discovery reads on every pass, which do not grow with the logs). The baseline is a plain read()
// of the same files, so the first pass prints as a multiple of the disk-cache read speed.
// Last, the peak resident memory (VmHWM, reset just before) of a first pass over one 500 MB
// Claude Code log, against the 64 MB it must stay under.
//
// Usage: token_watcher_pass [small_mb large_mb peak_mb claude_mb]   (defaults 10 1024 500 200)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/event_sink.hpp"
#include "common/json.hpp"
#include "support/listed_bees.hpp"
#include "token_watcher/watcher_pass.hpp"

namespace fs = std::filesystem;
using namespace marplune;
using namespace marplune::token_watcher;

namespace {

using marplune::testing::ListedBees;

class CountingSink final : public EventSink {
 public:
  std::size_t payload_bytes = 0;

 protected:
  Result<void> deliver(std::string_view, std::string payload) override {
    payload_bytes += payload.size();
    return {};
  }
};

std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

// A "VmHWM:" (peak) or "VmRSS:" (current) figure of /proc/self/status, in KiB.
std::uint64_t resident_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + field.size(), nullptr, 10);
  }
  return 0;
}

void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Plain text of a tool result: no usage key, no escapes, like most of a real log's bytes.
std::string filler(std::size_t size, unsigned seed) {
  static constexpr char kWords[] = "function const return value index buffer offset stream module export ";
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i) text += kWords[(i * 7 + seed) % (sizeof kWords - 1)];
  return text;
}

// One turn: a tool result, the response that follows it as two blocks, and in a session log
// (not a subagent's transcript) the session's running cost.
std::string claude_response(std::size_t n, const std::string& tool_output, bool sidechain = false) {
  const std::string id = "msg_01" + std::to_string(1000000 + n) + (sidechain ? "SubAgent" : "AbCdEfGh") + "IjKlMnOp";
  const std::string usage =
      R"({"input_tokens":4,"cache_creation_input_tokens":1312,"cache_read_input_tokens":18211,"output_tokens":250,"service_tier":"standard"})";
  const std::string block =
      R"({"parentUuid":"6c1f","isSidechain":)" + std::string(sidechain ? R"(true,"agentId":"a8b26e12")" : "false") +
      R"(,"userType":"external","cwd":"/work/app","sessionId":"9a0e","version":"2.1.349","type":"assistant","requestId":"req_011C)" +
      std::to_string(n) + R"(","message":{"id":")" + id +
      R"(","type":"message","role":"assistant","model":"claude-sonnet-4","content":[{"type":"text","text":"Reading the file now."}],"usage":)" +
      usage +
      R"(},"timestamp":"2025-10-01T10:00:00.000Z"})"
      "\n";
  const std::string cost_state =
      sidechain
          ? ""
          : R"({"type":"cost-state","sessionId":"9a0e","totalCostUSD":)" + std::to_string(0.01 * n) +
                R"(,"modelUsage":{"claude-sonnet-4":{"inputTokens":)" + std::to_string(4 * n) + R"(,"outputTokens":)" +
                std::to_string(250 * n) + R"(,"costUSD":)" + std::to_string(0.01 * n) + "}}}\n";
  return R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":")" +
         tool_output + R"("}]},"uuid":"u)" + std::to_string(n) +
         R"("})"
         "\n" +
         block + block + cost_state;
}

std::string codex_event(std::size_t n, const std::string& tool_output) {
  return R"({"timestamp":"2025-10-01T10:00:00Z","type":"response_item","payload":{"type":"function_call_output","call_id":"c)" +
         std::to_string(n) + R"(","output":")" + tool_output +
         R"("}})"
         "\n" +
         R"({"timestamp":"2025-10-01T10:00:01Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
         std::to_string(1000 * n) + R"(,"cached_input_tokens":)" + std::to_string(600 * n) + R"(,"output_tokens":)" +
         std::to_string(40 * n) +
         R"(,"total_tokens":1},"model_context_window":272000}}})"
         "\n";
}

struct Home {
  fs::path root;
  std::vector<fs::path> claude_logs, codex_logs;
  std::vector<fs::path> transcripts;  // the subagent transcripts of every Claude session
  std::vector<process_manager::BeeInfo> bees;
  std::uint64_t bytes = 0;
};

process_manager::BeeInfo bee(std::string id, std::string command, std::string working_dir) {
  process_manager::BeeInfo info;
  info.id = std::move(id);
  info.name = info.id;
  info.command = std::move(command);
  info.working_dir = std::move(working_dir);
  return info;
}

enum class LogShape { Claude, ClaudeSubagent, Codex };

void write_log(const fs::path& path, std::uint64_t size, LogShape shape, const std::string& header) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << header;
  const std::string tool_output = filler(6000, static_cast<unsigned>(size));
  std::uint64_t written = header.size();
  for (std::size_t n = 1; written < size; ++n) {
    const std::string chunk = shape == LogShape::Codex
                                  ? codex_event(n, tool_output)
                                  : claude_response(n, tool_output, shape == LogShape::ClaudeSubagent);
    out << chunk;
    written += chunk.size();
  }
}

// `per_claude_session` bytes for each Claude session, split over its log and `transcripts`
// subagent transcripts of `transcript_share` of that each.
struct ClaudeSplit {
  int transcripts = 0;
  double transcript_share = 0;
};

void add_claude_bee(Home& home, int i, std::uint64_t session_bytes, ClaudeSplit split) {
  const std::string work = "/work/claude-" + std::to_string(i);
  std::string folder = work;
  std::ranges::replace(folder, '/', '-');
  const fs::path log = home.root / ".claude" / "projects" / folder / "5f0c-session.jsonl";
  const auto transcript_bytes = static_cast<std::uint64_t>(static_cast<double>(session_bytes) * split.transcript_share);
  write_log(log, session_bytes - transcript_bytes * static_cast<std::uint64_t>(split.transcripts), LogShape::Claude,
            "");
  home.claude_logs.push_back(log);
  for (int t = 0; t < split.transcripts; ++t) {
    const fs::path transcript =
        log.parent_path() / "5f0c-session" / "subagents" / ("agent-a" + std::to_string(t) + "b26e12.jsonl");
    write_log(transcript, transcript_bytes, LogShape::ClaudeSubagent, "");
    home.transcripts.push_back(transcript);
  }
  home.bees.push_back(bee("claude-" + std::to_string(i), "claude --continue", work));
}

void sum_bytes(Home& home) {
  for (const auto* logs : {&home.claude_logs, &home.codex_logs, &home.transcripts}) {
    for (const auto& log : *logs) home.bytes += fs::file_size(log);
  }
}

Home make_home(const fs::path& root, std::uint64_t total_bytes, int claude_bees, int codex_bees) {
  Home home;
  home.root = root;
  const std::uint64_t per_log = total_bytes / static_cast<std::uint64_t>(claude_bees + codex_bees);
  for (int i = 0; i < claude_bees; ++i)
    add_claude_bee(home, i, per_log, {.transcripts = 3, .transcript_share = 0.25 / 3});
  for (int i = 0; i < codex_bees; ++i) {
    const std::string work = "/work/codex-" + std::to_string(i);
    const fs::path log =
        root / ".codex" / "sessions" / "2025" / "10" / "01" / ("rollout-" + std::to_string(i) + ".jsonl");
    write_log(log, per_log, LogShape::Codex,
              R"({"type":"session_meta","payload":{"id":"0199","cwd":")" + work +
                  R"(","source":"cli"}})"
                  "\n");
    home.codex_logs.push_back(log);
    home.bees.push_back(bee("codex-" + std::to_string(i), "codex --full-auto", work));
  }
  sum_bytes(home);
  return home;
}

// One Claude Code bee: a session log of `log_bytes` and four subagent transcripts of a tenth of it each.
Home make_claude_home(const fs::path& root, std::uint64_t log_bytes) {
  Home home;
  home.root = root;
  add_claude_bee(home, 0, log_bytes + 4 * (log_bytes / 10), {.transcripts = 4, .transcript_share = 0.1 / 1.4});
  sum_bytes(home);
  return home;
}

struct PassCost {
  double milliseconds;
  std::uint64_t bytes_read;
};

PassCost timed_pass(const WatcherSources& sources, WatchStates& states) {
  const std::uint64_t before = bytes_read_so_far();
  const auto start = std::chrono::steady_clock::now();
  run_token_watcher_pass(sources, states);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return {std::chrono::duration<double, std::milli>(elapsed).count(), bytes_read_so_far() - before};
}

PassCost plain_read(const Home& home) {
  const std::uint64_t before = bytes_read_so_far();
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> buffer(1 << 16);
  for (const auto* logs : {&home.claude_logs, &home.codex_logs, &home.transcripts}) {
    for (const auto& log : *logs) {
      const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
      while (::read(fd, buffer.data(), buffer.size()) > 0) {
      }
      ::close(fd);
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return {std::chrono::duration<double, std::milli>(elapsed).count(), bytes_read_so_far() - before};
}

struct Scenario {
  PassCost first, second, baseline;
  std::uint64_t log_bytes, appended;
};

// Appends one response to every session log and to the first transcript of each Claude session.
std::uint64_t append_one_turn(const Home& home) {
  const std::string tool_output = filler(6000, 1);
  std::uint64_t appended = 0;
  const auto append = [&appended](const fs::path& log, const std::string& chunk) {
    std::ofstream(log, std::ios::binary | std::ios::app) << chunk;
    appended += chunk.size();
  };
  for (const auto& log : home.claude_logs) {
    append(log, claude_response(9999999, tool_output));
    const fs::path subagents = log.parent_path() / log.stem() / "subagents";
    if (fs::exists(subagents / "agent-a0b26e12.jsonl")) {
      append(subagents / "agent-a0b26e12.jsonl", claude_response(9999998, tool_output, true));
    }
  }
  for (const auto& log : home.codex_logs) append(log, codex_event(9999999, tool_output));
  return appended;
}

Scenario measure(const Home& home) {
  ListedBees registry(home.bees);
  CountingSink sink;
  std::atomic<bool> tracking{true};
  WatchStates states;
  const WatcherSources sources{registry, tracking, home.root, sink};

  Scenario result{};
  result.log_bytes = home.bytes;
  result.baseline = plain_read(home);  // also warms the page cache for the pass
  result.first = timed_pass(sources, states);
  result.appended = append_one_turn(home);
  result.second = timed_pass(sources, states);
  fs::remove_all(home.root);
  return result;
}

Scenario run_scenario(const fs::path& root, std::uint64_t total_bytes) {
  return measure(make_home(root, total_bytes, 25, 25));
}

void print(const char* label, const Scenario& s) {
  std::printf("%s: logs %.1f MB\n", label, s.log_bytes / 1e6);
  std::printf("  plain read (baseline)  %9.1f ms  %10.1f MB read\n", s.baseline.milliseconds,
              s.baseline.bytes_read / 1e6);
  std::printf("  first pass             %9.1f ms  %10.1f MB read  (%.2fx baseline time)\n", s.first.milliseconds,
              s.first.bytes_read / 1e6, s.first.milliseconds / s.baseline.milliseconds);
  std::printf("  second pass            %9.2f ms  %10.1f KB read  (%.1f KB appended)\n", s.second.milliseconds,
              s.second.bytes_read / 1e3, s.appended / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t small_mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10;
  const std::uint64_t large_mb = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
  const std::uint64_t peak_mb = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 500;
  const std::uint64_t claude_mb = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 200;
  char pattern[] = "/tmp/marplune-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;

  const Scenario small = run_scenario(root / "small", small_mb << 20);
  const Scenario large = run_scenario(root / "large", large_mb << 20);
  print("small", small);
  print("large", large);
  std::printf("second pass, large over small: time %.2fx, bytes read %.2fx (1 = independent of log size)\n",
              large.second.milliseconds / small.second.milliseconds,
              static_cast<double>(large.second.bytes_read) / static_cast<double>(small.second.bytes_read));

  const Scenario claude_small = measure(make_claude_home(root / "claude-small", 2 << 20));
  const Scenario claude_large = measure(make_claude_home(root / "claude-large", claude_mb << 20));
  print("one Claude bee, 2 MiB session log and 4 subagent transcripts", claude_small);
  print("one Claude bee, large session log and 4 subagent transcripts", claude_large);
  std::printf(
      "second pass, large Claude session over small: time %.2fx, bytes read %.2fx (1 = O(new bytes))\n",
      claude_large.second.milliseconds / claude_small.second.milliseconds,
      static_cast<double>(claude_large.second.bytes_read) / static_cast<double>(claude_small.second.bytes_read));

  Home home = make_home(root / "peak", peak_mb << 20, 1, 0);
  ListedBees registry(home.bees);
  CountingSink sink;
  std::atomic<bool> tracking{true};
  WatchStates states;
  reset_peak_resident();
  const std::uint64_t before_kib = resident_kib("VmRSS:");
  const PassCost first = timed_pass({registry, tracking, home.root, sink}, states);
  const std::uint64_t peak_kib = resident_kib("VmHWM:");
  std::printf(
      "peak memory, first pass over one %.0f MB Claude session (log and subagent transcripts): %.1f MB (limit 64 MB; "
      "%.1f MB resident "
      "when it began), %.0f ms, %zu responses kept\n",
      home.bytes / 1e6, peak_kib / 1024.0, before_kib / 1024.0, first.milliseconds,
      states.begin()->second.claude_responses.responses());
  fs::remove_all(root);
  return peak_kib < 64 * 1024 ? 0 : 2;
}
