// Token watcher pass cost against session-log size.
//
// Input: a temporary HOME with 50 running agent bees (25 Claude Code, 25 Codex), each with its
// own session log; the logs are shaped like real ones (large tool-result lines without usage,
// each response written as two lines repeating its usage) and total 10 MB, then 1 GB. One pass
// reads every log from its start; then every log gains one response and a second pass runs.
// Measured: wall time and bytes read (/proc/self/io rchar) per pass. The second pass should cost
// the same for both totals: it reads only the appended bytes (plus the Codex header lines that
// discovery reads on every pass, which do not grow with the logs). The baseline is a plain read()
// of the same files, so the first pass prints as a multiple of the disk-cache read speed.
// Last, the peak resident memory (VmHWM, reset just before) of a first pass over one 500 MB
// Claude Code log, against the 64 MB it must stay under.
//
// Usage: token_watcher_pass [small_mb large_mb peak_mb]   (defaults 10 1024 500)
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

std::string claude_response(std::size_t n, const std::string& tool_output) {
  const std::string id = "msg_01" + std::to_string(1000000 + n) + "AbCdEfGhIjKlMnOp";
  const std::string usage =
      R"({"input_tokens":4,"cache_creation_input_tokens":1312,"cache_read_input_tokens":18211,"output_tokens":250,"service_tier":"standard"})";
  const std::string block =
      R"({"parentUuid":"6c1f","isSidechain":false,"userType":"external","cwd":"/work/app","sessionId":"9a0e","version":"1.0.98","type":"assistant","requestId":"req_011C)" +
      std::to_string(n) + R"(","message":{"id":")" + id +
      R"(","type":"message","role":"assistant","model":"claude-sonnet-4","content":[{"type":"text","text":"Reading the file now."}],"usage":)" +
      usage +
      R"(},"timestamp":"2025-10-01T10:00:00.000Z"})"
      "\n";
  return R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":")" +
         tool_output + R"("}]},"uuid":"u)" + std::to_string(n) +
         R"("})"
         "\n" +
         block + block;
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

void write_log(const fs::path& path, std::uint64_t size, bool codex, const std::string& header) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << header;
  const std::string tool_output = filler(6000, static_cast<unsigned>(size));
  std::uint64_t written = header.size();
  for (std::size_t n = 1; written < size; ++n) {
    const std::string chunk = codex ? codex_event(n, tool_output) : claude_response(n, tool_output);
    out << chunk;
    written += chunk.size();
  }
}

Home make_home(const fs::path& root, std::uint64_t total_bytes, int claude_bees, int codex_bees) {
  Home home;
  home.root = root;
  const std::uint64_t per_log = total_bytes / static_cast<std::uint64_t>(claude_bees + codex_bees);
  for (int i = 0; i < claude_bees; ++i) {
    const std::string work = "/work/claude-" + std::to_string(i);
    std::string folder = work;
    std::ranges::replace(folder, '/', '-');
    const fs::path log = root / ".claude" / "projects" / folder / "5f0c-session.jsonl";
    write_log(log, per_log, false, "");
    home.claude_logs.push_back(log);
    home.bees.push_back(bee("claude-" + std::to_string(i), "claude --continue", work));
  }
  for (int i = 0; i < codex_bees; ++i) {
    const std::string work = "/work/codex-" + std::to_string(i);
    const fs::path log =
        root / ".codex" / "sessions" / "2025" / "10" / "01" / ("rollout-" + std::to_string(i) + ".jsonl");
    write_log(log, per_log, true, R"({"type":"session_meta","payload":{"id":"0199","cwd":")" + work + "\"}}\n");
    home.codex_logs.push_back(log);
    home.bees.push_back(bee("codex-" + std::to_string(i), "codex --full-auto", work));
  }
  for (const auto& log : home.claude_logs) home.bytes += fs::file_size(log);
  for (const auto& log : home.codex_logs) home.bytes += fs::file_size(log);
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
  for (const auto* logs : {&home.claude_logs, &home.codex_logs}) {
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

Scenario run_scenario(const fs::path& root, std::uint64_t total_bytes) {
  Home home = make_home(root, total_bytes, 25, 25);
  ListedBees registry(home.bees);
  CountingSink sink;
  std::atomic<bool> tracking{true};
  WatchStates states;
  const WatcherSources sources{registry, tracking, home.root, sink};

  Scenario result{};
  result.log_bytes = home.bytes;
  result.baseline = plain_read(home);  // also warms the page cache for the pass
  result.first = timed_pass(sources, states);
  const std::string tool_output = filler(6000, 1);
  result.appended = 0;
  for (const auto& log : home.claude_logs) {
    const std::string chunk = claude_response(9999999, tool_output);
    std::ofstream(log, std::ios::binary | std::ios::app) << chunk;
    result.appended += chunk.size();
  }
  for (const auto& log : home.codex_logs) {
    const std::string chunk = codex_event(9999999, tool_output);
    std::ofstream(log, std::ios::binary | std::ios::app) << chunk;
    result.appended += chunk.size();
  }
  result.second = timed_pass(sources, states);
  fs::remove_all(root);
  return result;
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
      "peak memory, first pass over one %.0f MB Claude log: %.1f MB (limit 64 MB; %.1f MB resident "
      "when it began), %.0f ms, %zu responses kept\n",
      home.bytes / 1e6, peak_kib / 1024.0, before_kib / 1024.0, first.milliseconds,
      states.begin()->second.claude_responses.responses());
  fs::remove_all(root);
  return peak_kib < 64 * 1024 ? 0 : 2;
}
