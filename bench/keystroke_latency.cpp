// What a keystroke waits for, in the real window: one-byte `write_pty` round trips from page
// JavaScript through the page bridge and the real command dispatcher to a bee running
// `exec cat > /dev/null`, awaited one after another, as p50/p99 in four rows measured in one run:
//  - idle: nothing else running (the baseline of the other rows);
//  - beside a bee that never reads (`stty raw -echo; exec sleep 600`) being sent 1 MiB in 64 KiB
//    writes, the bee replaced after each MiB;
//  - beside `get_git_changes` on a generated repository of 20,000 files with 5,000 modified;
//  - beside `kill_bee` of a bee whose tree holds 200 processes.
// A row keeps only the keystrokes sent while its other work was in flight. A reference line
// gives the round trip of one 64 KiB write on its own, which a keystroke behind it waits for.
// Goal: p99 under 20 ms in every row, and no row's p99 above twice the idle p99.
// The page's clock (performance.now) ticks in whole milliseconds in WebKit, so every figure is a
// multiple of 1 ms. Needs a display and `git`; one command runs it under a private X server and
// D-Bus session in a few minutes:
//   NO_AT_BRIDGE=1 xvfb-run -a dbus-run-session -- build/bench/keystroke_latency [scratch folder]
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_registry.hpp"
#include "app/shared_state.hpp"
#include "desktop/channel_hub.hpp"
#include "desktop/gtk_host.hpp"
#include "desktop/page_bridge.hpp"
#include "page_report.hpp"
#include "page_starter.hpp"
#include "platform/process_tree.hpp"
#include "window_dispatcher.hpp"

namespace {

using namespace marplune;

constexpr int kRepositoryFiles = 20'000;
constexpr int kModifiedFiles = 5'000;
constexpr int kFilesPerFolder = 100;
constexpr int kTreeProcesses = 200;

// Every fourth file of a fresh repository modified: 5,000 of 20,000.
bool make_repository(const std::filesystem::path& root) {
  std::filesystem::remove_all(root);
  for (int i = 0; i < kRepositoryFiles; ++i) {
    const auto folder = root / ("d" + std::to_string(i / kFilesPerFolder));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i) + ".txt")) << "line one of " << i << "\nline two\n";
  }
  const std::string git = "git -C '" + root.string() + "' -c user.name=bench -c user.email=bench@localhost ";
  if (std::system((git + "init -q && " + git + "add -A && " + git + "commit -q -m base").c_str()) != 0) return false;
  for (int i = 0; i < kRepositoryFiles && i / 4 < kModifiedFiles; i += 4) {
    std::ofstream(root / ("d" + std::to_string(i / kFilesPerFolder)) / ("f" + std::to_string(i) + ".txt"),
                  std::ios::app)
        << "changed\n";
  }
  return true;
}

// Runs in the page; reports through the bench-only command "bench_result". Evaluated again until
// one evaluation finds the page's bridge, which then starts the run once. Bytes go as the front
// end sends them, as a Uint8Array.
std::string page_script(const std::filesystem::path& repository) {
  return R"JS((async () => {
  const bridge = window.__MARPLUNE__;
  if (!bridge || window.__keystrokeBench) return;
  window.__keystrokeBench = true;
  await bridge.invoke("bench_started", {});
  const invoke = (command, args) => bridge.invoke(command, args);
  const spawn = (beeId, command) => invoke("spawn_bee", { beeId, name: beeId, interactive: false,
    channel: "__CHANNEL__:1", projectDir: null, config: { command } });
  const key = async () => {
    const start = performance.now();
    await invoke("write_pty", { beeId: "bench/typist", data: Uint8Array.of(97) });
    return performance.now() - start;
  };
  // Keystrokes one after another while `work` runs; only those sent before it ended count.
  const beside = async (work, samples) => {
    let running = true;
    const done = work().finally(() => { running = false; });
    while (running) {
      const took = await key();
      samples.push(took);
    }
    await done;
  };
  const stats = (samples) => {
    const sorted = [...samples].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return { n: samples.length, p50: at(0.5), p99: at(0.99) };
  };
  const rows = {};
  const errors = {};
  await spawn("bench/typist", "exec cat > /dev/null");
  for (let i = 0; i < 200; i++) await key();

  const idle = [];
  for (let i = 0; i < 2000; i++) idle.push(await key());
  rows.idle = stats(idle);

  // For reference: what one 64 KiB write costs on its own, to a bee that reads it at once, as the
  // front end sends it (a Uint8Array) and as a plain array of numbers. A keystroke that follows
  // such a write through the page bridge waits for it in the deaf row. The reader's terminal is
  // raw: in canonical mode, with echo, a terminal takes about 4 MB/s, slower than the page sends,
  // and 20 writes would overflow the reader's input queue.
  const chunk = new Uint8Array(65536).fill(120);
  await spawn("bench/reader", "stty raw -echo; exec cat > /dev/null");
  const bulkWrites = async (data) => {
    const took = [];
    for (let i = 0; i < 20; i++) {
      const start = performance.now();
      await invoke("write_pty", { beeId: "bench/reader", data });
      took.push(performance.now() - start);
    }
    return stats(took);
  };
  rows.bulk = await bulkWrites(chunk);
  rows.bulkArray = await bulkWrites(Array.from(chunk));
  await invoke("kill_bee", { beeId: "bench/reader" });

  const deaf = [];
  for (let round = 0; round < 20 && deaf.length < 2000; round++) {
    await spawn("bench/deaf", "stty raw -echo; exec sleep 600");
    await beside(async () => {
      for (let i = 0; i < 16; i++) await invoke("write_pty", { beeId: "bench/deaf", data: chunk });
    }, deaf).catch((e) => { errors.deaf = String(e); });
  }
  await invoke("kill_bee", { beeId: "bench/deaf" });
  rows.deaf = stats(deaf);

  const git = [];
  await beside(async () => {
    for (let i = 0; i < 3; i++) await invoke("get_git_changes", { dir: ")JS" +
         repository.string() + R"JS(" });
  }, git).catch((e) => { errors.git = String(e); });
  rows.git = stats(git);

  const kills = [];
  for (let round = 0; round < 20 && kills.length < 2000; round++) {
    const info = await spawn("bench/tree", "for i in $(seq )JS" +
         std::to_string(kTreeProcesses) + R"JS(); do sleep 600 & done; wait");
    const deadline = performance.now() + 60000;
    while ((await invoke("bench_tree_size", { pid: info.pid })) <= )JS" +
         std::to_string(kTreeProcesses) + R"JS() {
      if (performance.now() > deadline) throw new Error("the tree never grew to its size");
      await new Promise((r) => setTimeout(r, 20));
    }
    await beside(() => invoke("kill_bee", { beeId: "bench/tree" }), kills);
  }
  rows.kill = stats(kills);
  await invoke("kill_bee", { beeId: "bench/typist" });
  await invoke("bench_result", { rows, errors });
})().catch((e) => window.__MARPLUNE__.invoke("bench_result", { error: String(e) }));)JS";
}

void print_row(const char* label, const Json& row, double idle_p99) {
  const double p99 = row.value("p99", 0.0);
  std::printf("  %-46s %6d %9.2f %9.2f %10.2f\n", label, row.value("n", 0), row.value("p50", 0.0), p99,
              idle_p99 > 0 ? p99 / idle_p99 : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path scratch = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const auto repository = scratch / "marplune-keystroke-repo";
  if (!make_repository(repository)) {
    std::fprintf(stderr, "keystroke_latency: the repository could not be made\n");
    return 1;
  }

  auto made = desktop::make_gtk_host(desktop::build_app_context(desktop::embedded_frontend_assets()), {});
  if (!made) {
    std::fprintf(stderr, "keystroke_latency: %s\n", made.error().c_str());
    return 1;
  }
  desktop::HostPtr host = *made;
  const app::SharedState state = app::make_shared_state(host);
  auto table = std::make_shared<commands::CommandTable>(app::build_command_table());
  Json result;
  bench::PageStarter starter(*dynamic_cast<desktop::PageScripts*>(host.get()), page_script(repository));
  bench::add_page_report_commands(*table, starter, host, {"rows", "errors", "error"}, result);
  table->add("bench_tree_size", {"pid"},
             [](const commands::CommandArgs& args, commands::CommandContext&) -> commands::CommandReply {
               const auto pid = args.value("pid");
               if (!pid || !(*pid)->is_number_integer()) return std::unexpected(std::string("no pid"));
               const auto root = platform::read_tree_root((*pid)->get<std::uint32_t>());
               if (!root) return commands::reply_json(Json(0));
               return commands::reply_json(
                   Json(platform::process_tree_members(platform::read_process_snapshot(), *root).size()));
             });
  auto dispatcher = bench::start_window_dispatcher(host, state, table);
  if (!dispatcher) return 1;

  bench::run_window(host, state, *dispatcher, [&] { starter.offer(); });
  std::filesystem::remove_all(repository);

  if (!bench::page_report_usable(result, "keystroke_latency")) return 1;
  const Json& rows = result["rows"];
  const double idle_p99 = rows["idle"].value("p99", 0.0);
  std::printf("one-byte write_pty round trips from page JavaScript to a bee running `exec cat > /dev/null`\n");
  std::printf("  %-46s %6s %9s %9s %10s\n", "beside", "n", "p50 ms", "p99 ms", "p99/idle");
  print_row("nothing (idle)", rows["idle"], idle_p99);
  print_row("1 MiB to a bee that never reads", rows["deaf"], idle_p99);
  print_row("get_git_changes, 20,000 files, 5,000 modified", rows["git"], idle_p99);
  print_row("kill_bee of a 200-process tree", rows["kill"], idle_p99);
  std::printf(
      "for reference, one 64 KiB write_pty on its own to a bee running `stty raw -echo; exec cat > /dev/null`:\n");
  print_row("nothing (64 KiB writes, not keystrokes)", rows["bulk"], idle_p99);
  print_row("nothing (the same as an array of numbers)", rows["bulkArray"], idle_p99);
  std::printf("goal: p99 under 20 ms in every row, and no row above 2x the idle p99 (page clock: 1 ms steps)\n");
  for (const auto& [row, error] : result["errors"].items())
    std::printf("  %s failed: %s\n", row.c_str(), error.dump().c_str());
  return 0;
}
