// What the page bridge costs a flooding bee, in the real window, against the bare pseudo-terminal
// read loop, measured in the same run:
//  - payload MB/s of `cat` of a 64 MiB file of coloured listing text arriving in page JavaScript
//    (spawn_bee with a channel, the bytes counted in the page's channel callback), against a
//    blocking read loop on a bare pseudo-terminal running the same `cat` (the median of several
//    runs before the window starts, with their spread: one run varies too much to compare with).
//    Goal: >= 30 MB/s, and >= 0.95 of the bare loop.
//  - CPU seconds per MB of the flood, of the UI process and of the web process: what the path
//    costs, which a machine loaded by others distorts far less than a rate.
//  - the slowest answer to an invoke issued every 50 ms during the flood. Goal: <= 100 ms.
//  - invoke round trips per second, awaited one by one, when idle.
//  - the UI process's peak resident memory (VmHWM), which the bounded channel queue keeps flat.
//  - reply throughput: MB/s of JSON text arriving in page JavaScript for replies of 1, 16 and
//    64 MiB (a JSON string of that size, awaited one by one, its length checked in the page),
//    against JSON.parse of the same text built in the page itself; and the UI process's peak
//    memory after the replies against the peak before them. Goal: a 16 MiB reply costs no more
//    per byte than a 1 MiB one (rate ratio >= 0.5), and the peak grows by a small multiple of the
//    largest reply, not with the number of replies.
// Needs a display: run under Xvfb, e.g.
//   Xvfb :99 & DISPLAY=:99 NO_AT_BRIDGE=1 build/bench/webview_flood [scratch folder] [flood MiB]
// (a smaller flood, 64 MiB unless given, keeps a run short on a loaded machine).
#include <glib.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_registry.hpp"
#include "app/shared_state.hpp"
#include "desktop/channel_hub.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/page_bridge.hpp"
#include "flood_file.hpp"
#include "page_report.hpp"
#include "page_starter.hpp"
#include "window_dispatcher.hpp"

namespace {

using namespace marplune;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kDefaultFloodBytes = 64u << 20;
// Runs of the bare loop: an odd number, so the median is one of them.
constexpr int kBareRuns = 5;
// Reply sizes and how many calls of each are timed.
constexpr std::pair<std::size_t, int> kReplyRuns[] = {{1u << 20, 32}, {16u << 20, 8}, {64u << 20, 2}};

std::string reply_runs_json() {
  Json runs = Json::array();
  for (const auto& [size, calls] : kReplyRuns) runs.push_back({size, calls});
  return to_compact(runs);
}

// The plainest reader there is: a pseudo-terminal running `cat`, read until end of output.
double bare_pty_mb_per_s(const std::filesystem::path& file) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    execlp("cat", "cat", file.c_str(), nullptr);
    _exit(127);
  }
  char buffer[4096];
  std::size_t total = 0;
  const auto start = Clock::now();
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(got);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(master);
  waitpid(child, nullptr, 0);
  return static_cast<double>(total) / seconds / 1e6;
}

struct BareRate {
  double median = 0;
  double lowest = 0;
  double highest = 0;
};

BareRate bare_pty_rates(const std::filesystem::path& file) {
  std::vector<double> rates;
  for (int run = 0; run < kBareRuns; ++run) rates.push_back(bare_pty_mb_per_s(file));
  std::sort(rates.begin(), rates.end());
  return {rates[rates.size() / 2], rates.front(), rates.back()};
}

// User and system CPU seconds of a process, from /proc/<pid>/stat; -1 when it cannot be read.
double cpu_seconds(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos) return -1;
  std::istringstream fields(text.substr(name_end + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3, utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The web process this program started (its child), by name.
std::string web_process_pid() {
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    bool named = false;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:")) named = line.find("WebKitWebProces") != std::string::npos;
      if (line.starts_with("PPid:") && named && line.substr(5).find(self) != std::string::npos) return pid;
    }
  }
  return {};
}

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Runs in the page once it has loaded; reports through the bench-only command "bench_result".
std::string page_script(const std::filesystem::path& file, std::size_t flood_bytes) {
  return bench::page_script_running_once(R"JS(
  let bytes = 0, first = 0, last = 0;
  bridge.subscribe({ channel(batch) {
    for (const [, , b64] of batch) { if (!first) first = performance.now(); bytes += atob(b64).length; }
    last = performance.now();
  }});
  let slowest = 0, probes = 0, flooding = true;
  const probe = async () => {
    while (flooding) {
      const t = performance.now();
      await bridge.invoke("list_bees", {});
      slowest = Math.max(slowest, performance.now() - t);
      probes += 1;
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const cpuBefore = await bridge.invoke("bench_cpu", {});
  await bridge.invoke("spawn_bee", { beeId: "bench/flood", name: "flood", interactive: false,
    channel: "__CHANNEL__:1", projectDir: null, config: { command: "cat )JS" +
                                         file.string() + R"JS(" } });
  const probing = probe();
  const target = )JS" + std::to_string(flood_bytes) +
                                         R"JS(;
  while (bytes < target) await new Promise((r) => setTimeout(r, 20));
  const cpuAfter = await bridge.invoke("bench_cpu", {});
  flooding = false;
  await probing;
  await bridge.invoke("kill_bee", { beeId: "bench/flood" });
  const rounds = 2000, t0 = performance.now();
  for (let i = 0; i < rounds; i++) await bridge.invoke("list_bees", {});
  const perSecond = rounds / ((performance.now() - t0) / 1000);
  const peakBeforeRepliesKiB = await bridge.invoke("bench_peak_memory", {});
  const replyRate = async (size, calls) => {
    const start = performance.now();
    for (let i = 0; i < calls; i++) {
      const text = await bridge.invoke("bench_reply", { bytes: size });
      if (text.length !== size - 2) throw new Error("a reply of " + size + " bytes arrived as " + (text.length + 2));
    }
    return size * calls / ((performance.now() - start) / 1000) / 1e6;
  };
  const parseRate = (size, calls) => {
    const json = JSON.stringify("x".repeat(size - 2));
    const start = performance.now();
    for (let i = 0; i < calls; i++) if (JSON.parse(json).length !== size - 2) throw new Error("parse");
    return size * calls / ((performance.now() - start) / 1000) / 1e6;
  };
  const replyMbPerS = [], parseMbPerS = [];
  for (const [size, calls] of )JS" + reply_runs_json() +
                                         R"JS() {
    replyMbPerS.push(await replyRate(size, calls));
    parseMbPerS.push(parseRate(size, calls));
  }
  await bridge.invoke("bench_result", { mbPerS: bytes / ((last - first) / 1000) / 1e6, slowestMs: slowest,
    uiCpuPerMb: (cpuAfter.ui - cpuBefore.ui) / (bytes / 1e6), webCpuPerMb: (cpuAfter.web - cpuBefore.web) / (bytes / 1e6),
    probes, invokesPerS: perSecond, peakBeforeRepliesKiB, replyMbPerS, parseMbPerS });
)JS");
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path scratch = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const std::size_t flood_bytes = argc > 2 ? std::stoul(argv[2]) << 20 : kDefaultFloodBytes;
  const auto file = bench::write_flood_file(scratch / "marplune-flood.txt", flood_bytes);
  const BareRate bare = bare_pty_rates(file);

  auto made = desktop::make_gtk_host(desktop::build_app_context(desktop::embedded_frontend_assets()), {});
  if (!made) {
    std::fprintf(stderr, "webview_flood: %s\n", made.error().c_str());
    return 1;
  }
  desktop::HostPtr host = *made;
  const app::SharedState state = app::make_shared_state(host);
  auto table = std::make_shared<commands::CommandTable>(app::build_command_table());
  Json result;
  // The page's report, kept whole.
  bench::PageStarter starter(*dynamic_cast<desktop::PageScripts*>(host.get()), page_script(file, flood_bytes));
  bench::add_page_report_commands(*table, starter, host,
                                  {"mbPerS", "uiCpuPerMb", "webCpuPerMb", "slowestMs", "probes", "invokesPerS",
                                   "peakBeforeRepliesKiB", "replyMbPerS", "parseMbPerS", "error"},
                                  result);
  table->add("bench_cpu", {}, [](const commands::CommandArgs&, commands::CommandContext&) -> commands::CommandReply {
    return commands::reply_json(
        Json{{"ui", cpu_seconds(std::to_string(getpid()))}, {"web", cpu_seconds(web_process_pid())}});
  });
  table->add("bench_peak_memory", {},
             [](const commands::CommandArgs&, commands::CommandContext&) -> commands::CommandReply {
               return commands::reply_json(Json(peak_rss_kib()));
             });
  // A JSON string of exactly `bytes` bytes of text, quotes included, built before the run so that
  // the figure is the bridge's and not the building's.
  std::map<std::size_t, std::string> replies;
  for (const auto& [size, calls] : kReplyRuns) replies[size] = '"' + std::string(size - 2, 'x') + '"';
  table->add("bench_reply", {"bytes"},
             [&replies](const commands::CommandArgs& args, commands::CommandContext&) -> commands::CommandReply {
               auto bytes = args.value("bytes");
               const auto found =
                   bytes && (*bytes)->is_number_unsigned() ? replies.find((*bytes)->get<std::size_t>()) : replies.end();
               if (found == replies.end())
                 return std::unexpected(std::string("bench_reply knows only the two bench sizes"));
               return found->second;
             });
  auto dispatcher = bench::start_window_dispatcher(host, state, table);
  if (!dispatcher) return 1;

  bench::run_window(host, state, *dispatcher, [&] { starter.offer(); });
  std::filesystem::remove(file);

  if (!bench::page_report_usable(result, "webview_flood")) return 1;
  const double page_rate = result.value("mbPerS", 0.0);
  std::printf("flood of %zu MiB of coloured listing text\n", flood_bytes >> 20);
  std::printf("  bare pty read loop:        %7.1f MB/s  (median of %d runs, %.1f to %.1f)\n", bare.median, kBareRuns,
              bare.lowest, bare.highest);
  std::printf("  in page JavaScript:        %7.1f MB/s  (ratio %.2f, goal >= 0.95; goal >= 30 MB/s)\n", page_rate,
              page_rate / bare.median);
  std::printf("  CPU per MB of the flood:   %7.3f s UI process, %.3f s web process\n", result.value("uiCpuPerMb", 0.0),
              result.value("webCpuPerMb", 0.0));
  std::printf("  slowest invoke in flood:   %7.1f ms   (%d probes; goal <= 100 ms)\n", result.value("slowestMs", 0.0),
              result.value("probes", 0));
  std::printf("  invoke round trips (idle): %7.0f /s\n", result.value("invokesPerS", 0.0));
  const long peak_before = result.value("peakBeforeRepliesKiB", 0L);
  std::printf("  UI process peak RSS:       %7ld MiB  (before the replies)\n", peak_before / 1024);
  const Json reply_rates = result.value("replyMbPerS", Json::array());
  const Json parse_rates = result.value("parseMbPerS", Json::array());
  for (std::size_t i = 0; i < std::size(kReplyRuns) && i < reply_rates.size() && i < parse_rates.size(); ++i) {
    const double rate = reply_rates[i].get<double>();
    const double parse = parse_rates[i].get<double>();
    std::printf("  %3zu MiB replies:            %7.1f MB/s  (JSON.parse in the page %.1f MB/s, ratio %.2f)\n",
                kReplyRuns[i].first >> 20, rate, parse, rate / parse);
  }
  if (reply_rates.size() > 1) {
    std::printf("  16 MiB / 1 MiB reply rate: %7.2f       (goal >= 0.5)\n",
                reply_rates[1].get<double>() / reply_rates[0].get<double>());
  }
  std::printf("  UI process peak RSS:       %7ld MiB  (after the replies; +%ld MiB)\n", peak_rss_kib() / 1024,
              (peak_rss_kib() - peak_before) / 1024);
  return 0;
}
