// Whether requests are answered while bees flood, in the real window, against the same requests
// with the same bees quiet, measured in the same run:
//  - the page's own `list_bees` through its bridge (awaited, then 5 ms apart), p50 and p99, and
//  - `tools/call list_bees` of one MCP client of the queen's server over the same registry (a
//    session on a keep-alive connection, answered, then 5 ms apart), p50 and p99,
// first while 10 bees wait on a line of input, then while all 10 print 16 MiB at once (`cat` of a
// file of coloured listing text, the terminal's output processing off so that the page can count
// every byte) into channels the page's script reads. The page's reader decodes every message as
// the page's own channels do (with the engine's native Base64 decoder) before a terminal parses
// it. Also the flood's rate as it arrives in the page.
// Goals: the page's p99 during the floods under 20 ms; MCP's p99 during the floods close to its
// p99 at rest. The page's clock counts whole milliseconds (the engine coarsens it); a loaded
// machine shows in the quiet p99, which the flooding one is read against.
// Needs a display: run under Xvfb, e.g.
//   Xvfb :99 & DISPLAY=:99 NO_AT_BRIDGE=1 build/bench/flood_requests [scratch folder] [MiB per bee]
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/command_registry.hpp"
#include "app/shared_state.hpp"
#include "common/clock.hpp"
#include "desktop/gtk_host.hpp"
#include "flood_file.hpp"
#include "mcp/round_trips.hpp"
#include "mcp_server/mcp_server.hpp"
#include "page_report.hpp"
#include "page_starter.hpp"
#include "support/silent_services.hpp"
#include "window_dispatcher.hpp"

namespace {

using namespace marplune;
using namespace std::chrono_literals;

constexpr std::size_t kDefaultFloodMiB = 16;
constexpr int kFloodingBees = 10;
constexpr auto kQuietSpell = 3000ms;
constexpr auto kProbeGap = 5ms;

// What the page reports as the phase it is in; the MCP probe files each answer under it.
enum Phase : int { kStarting = -1, kQuiet = 0, kFlooding = 1, kDone = 2 };

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
  std::size_t samples = 0;
};

Percentiles percentiles(std::vector<double> values) {
  if (values.empty()) return {};
  std::ranges::sort(values);
  const auto rank = [&](double fraction) {
    return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
  };
  return {.p50 = rank(0.50), .p99 = rank(0.99), .samples = values.size()};
}

// One MCP client's answers, by the page's phase when each call was sent and answered.
struct McpSamples {
  std::array<std::vector<double>, 2> by_phase;
  std::uint64_t failures = 0;
};

bench::net::awaitable<void> probe_mcp(bench::tcp::endpoint endpoint, const std::atomic<int>& phase,
                                      McpSamples& samples) {
  bench::RpcConnection connection(co_await bench::net::this_coro::executor);
  const auto opened = [&]() -> bench::net::awaitable<std::optional<std::string>> {
    if (co_await connection.connect(endpoint)) co_return std::nullopt;
    const auto initialized = co_await connection.post("/mcp", bench::detail::kInitialize);
    if (!initialized || initialized->status != 200) co_return std::nullopt;
    const auto acknowledged = co_await connection.post("/mcp", bench::detail::kInitialized, initialized->session_id);
    if (!acknowledged) co_return std::nullopt;
    co_return initialized->session_id;
  };
  const auto session = co_await opened();
  if (!session) {
    ++samples.failures;
    co_return;
  }
  bench::net::steady_timer gap(co_await bench::net::this_coro::executor);
  for (std::uint64_t id = 1; phase.load() != kDone; ++id) {
    const int sent_in = phase.load();
    const auto started = bench::SteadyClock::now();
    const auto answer = co_await connection.post("/mcp", bench::list_bees_call(id), *session);
    const double ms = std::chrono::duration<double, std::milli>(bench::SteadyClock::now() - started).count();
    if (!answer || !bench::detail::answers_id(*answer, id)) {
      ++samples.failures;
      break;
    }
    if ((sent_in == kQuiet || sent_in == kFlooding) && phase.load() == sent_in) samples.by_phase[sent_in].push_back(ms);
    gap.expires_after(kProbeGap);
    co_await gap.async_wait(bench::net::use_awaitable);
  }
  (void)co_await connection.end_session("/mcp", *session);
  connection.close();
}

// Runs in the page once it has loaded; reports through the bench-only command "bench_result".
std::string page_script(const std::filesystem::path& file, std::size_t flood_bytes) {
  return bench::page_script_running_once(R"JS(
  const bees = )JS" + std::to_string(kFloodingBees) +
                                         R"JS(, target = )JS" + std::to_string(flood_bytes) + R"JS(;
  const arrived = new Array(bees + 1).fill(0);
  let first = 0, last = 0;
  bridge.subscribe({ channel(batch) {
    for (const [id, , b64] of batch) {
      if (!first) first = performance.now();
      arrived[id] += Uint8Array.fromBase64(b64).length;
    }
    last = performance.now();
  }});
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const probe = async (going) => {
    const times = [];
    while (going()) {
      const t = performance.now();
      await bridge.invoke("list_bees", {});
      times.push(performance.now() - t);
      await sleep()JS" + std::to_string(kProbeGap.count()) +
                                         R"JS();
    }
    return times;
  };
  // Each bee waits for a line, then prints the file byte for byte.
  for (let id = 1; id <= bees; id++) {
    await bridge.invoke("spawn_bee", { beeId: "bench/flood-" + id, name: "flood " + id, interactive: false,
      channel: "__CHANNEL__:" + id, projectDir: null,
      config: { command: "stty -echo -opost; read go; exec cat )JS" +
                                         file.string() + R"JS(" } });
  }
  await bridge.invoke("bench_phase", { phase: 0 });
  const quietUntil = performance.now() + )JS" +
                                         std::to_string(kQuietSpell.count()) + R"JS(;
  const quiet = await probe(() => performance.now() < quietUntil);
  await bridge.invoke("bench_phase", { phase: 1 });
  const line = new TextEncoder().encode("\n");
  for (let id = 1; id <= bees; id++) await bridge.invoke("write_pty", { beeId: "bench/flood-" + id, data: line });
  const allArrived = () => arrived.slice(1).every((n) => n >= target);
  const flooding = await probe(() => !allArrived());
  await bridge.invoke("bench_phase", { phase: 2 });
  for (let id = 1; id <= bees; id++) await bridge.invoke("kill_bee", { beeId: "bench/flood-" + id });
  const bytes = arrived.reduce((a, b) => a + b, 0);
  await bridge.invoke("bench_result", { quiet, flooding, bytes, mbPerS: bytes / ((last - first) / 1000) / 1e6 });
)JS");
}

std::vector<double> numbers(const Json& list) {
  std::vector<double> values;
  if (list.is_array())
    for (const auto& value : list) values.push_back(value.get<double>());
  return values;
}

void print_pair(const char* path, const Percentiles& quiet, const Percentiles& flooding) {
  std::printf(
      "  %-22s quiet p50 %6.2f ms  p99 %6.2f ms (%zu)   flooding p50 %6.2f ms  p99 %6.2f ms (%zu)   p99 x%.2f\n", path,
      quiet.p50, quiet.p99, quiet.samples, flooding.p50, flooding.p99, flooding.samples,
      quiet.p99 > 0 ? flooding.p99 / quiet.p99 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path scratch = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const std::size_t flood_bytes = (argc > 2 ? std::stoul(argv[2]) : kDefaultFloodMiB) << 20;
  const auto file = bench::write_flood_file(scratch / "marplune-flood-requests.txt", flood_bytes);

  auto made = desktop::make_gtk_host(desktop::build_app_context(desktop::embedded_frontend_assets()), {});
  if (!made) {
    std::fprintf(stderr, "flood_requests: %s\n", made.error().c_str());
    return 1;
  }
  desktop::HostPtr host = *made;
  const app::SharedState state = app::make_shared_state(host);
  auto sleeper = std::make_shared<ThreadSleeper>();
  auto server = mcp_server::start_mcp_server(
      {
          .bees = state.process_manager,
          .events = host,
          .notifier = std::make_shared<testing::SilentNotifier>(),
          .settings = std::make_shared<testing::NoSettings>(),
          .clock = std::make_shared<SystemClock>(),
          .sleeper = sleeper,
          .port_state = state.port_state,
          .register_port = nullptr,
      },
      {});
  if (!server) {
    std::fprintf(stderr, "flood_requests: the MCP server could not bind\n");
    return 1;
  }
  const bench::tcp::endpoint endpoint(bench::net::ip::make_address_v4("127.0.0.1"), state.port_state->port.load());

  std::atomic<int> phase{kStarting};
  McpSamples mcp;
  std::jthread mcp_probe;
  auto table = std::make_shared<commands::CommandTable>(app::build_command_table());
  table->add("bench_phase", {"phase"},
             [&](const commands::CommandArgs& args, commands::CommandContext&) -> commands::CommandReply {
               auto value = args.value("phase");
               if (!value || !(*value)->is_number_integer()) return std::unexpected(std::string("no phase"));
               const int next = (*value)->get<int>();
               phase = next;
               if (next == kQuiet) {
                 mcp_probe = std::jthread([&] {
                   bench::net::io_context context(1);
                   bench::net::co_spawn(context, probe_mcp(endpoint, phase, mcp), bench::net::detached);
                   context.run();
                 });
               }
               return commands::reply_null();
             });
  Json result;
  bench::PageStarter starter(*dynamic_cast<desktop::PageScripts*>(host.get()), page_script(file, flood_bytes));
  bench::add_page_report_commands(*table, starter, host, {"quiet", "flooding", "bytes", "mbPerS", "error"}, result,
                                  [&phase] { phase = kDone; });
  auto dispatcher = bench::start_window_dispatcher(host, state, table);
  if (!dispatcher) return 1;

  bench::run_window(host, state, *dispatcher, [&] { starter.offer(); });
  phase = kDone;
  if (mcp_probe.joinable()) mcp_probe.join();
  server.reset();
  std::filesystem::remove(file);

  if (!bench::page_report_usable(result, "flood_requests")) return 1;
  const double expected_bytes = static_cast<double>(flood_bytes) * kFloodingBees;
  std::printf("%d bees each printing %zu MiB at once: %.1f MB/s arrived in the page (%.0f of %.0f bytes)\n",
              kFloodingBees, flood_bytes >> 20, result.value("mbPerS", 0.0), result.value("bytes", 0.0),
              expected_bytes);
  print_pair("page list_bees", percentiles(numbers(result["quiet"])), percentiles(numbers(result["flooding"])));
  print_pair("MCP list_bees", percentiles(mcp.by_phase[kQuiet]), percentiles(mcp.by_phase[kFlooding]));
  std::printf("  MCP calls that failed: %llu\n", static_cast<unsigned long long>(mcp.failures));
  std::printf("  goals: page p99 during the floods < 20 ms; MCP p99 during the floods close to at rest\n");
  return mcp.failures == 0 ? 0 : 1;
}
