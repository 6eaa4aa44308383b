// What the queen's MCP server costs an orchestrating agent, against a server built with the
// official MCP TypeScript SDK (bench/mcp/sdk_server.mjs: one SDK server per session, JSON
// responses, the SDK's fastest mode) exposing the same `list_bees`, measured in the same run by
// the same load generator:
//  - `tools/call list_bees` round trips per second and p50/p99 latency over POST /mcp with 1, 8
//    and 32 concurrent clients (each its own session on a keep-alive connection, closed loop);
//    medians of 3 runs per server, the servers alternated at each client count; also each
//    server's CPU time per call. Both list the same three real bees (`sleep` in pseudo-terminals,
//    spawned through our server, whose listing the SDK server is given to serialise per call).
//    Goal: at least 5x the SDK server's throughput with a lower p99, at every client count.
//  - 50 SSE sessions at once, each with 3 connections posting calls to /message while the replies
//    stream back, twice: no reply lost, doubled or misrouted, and our server's peak resident
//    memory about the same after the second round as after the first; then one session that
//    never reads its stream while calls keep coming: it must be dropped once its queue is full.
// Both servers run as child processes, so their memory and CPU figures are their own; ours is this
// program re-run with --serve: the real server with its default options over the real bee
// registry. The generator prints its own busy share: well below 100% means the servers, not the
// generator, set the rates.
// Run (after scripts/setup, which installs bench/mcp's pinned SDK with npm ci; about a minute):
//   build/bench/mcp_throughput [folder of sdk_server.mjs and its node_modules; default bench/mcp]
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "mcp/round_trips.hpp"
#include "mcp/server_process.hpp"
#include "mcp/sse_sessions.hpp"
#include "scratch_dir.hpp"
#include "support/headless_queen.hpp"

namespace {

using namespace marplune;
using namespace marplune::bench;
using namespace std::chrono_literals;

constexpr std::size_t kClientCounts[] = {1, 8, 32};
constexpr std::size_t kGeneratorThreads = 2;
constexpr auto kWarmUp = 500ms;
constexpr auto kWindow = 2000ms;
constexpr int kRepeats = 3;
constexpr int kBees = 3;
constexpr std::size_t kSseSessions = 50;
constexpr std::size_t kPostersPerSession = 3;
constexpr std::uint64_t kCallsPerPoster = 200;
constexpr int kSseRounds = 2;
// Far more replies than a stream's queue and socket buffers hold together.
constexpr std::uint64_t kStalledCallLimit = 200'000;

// ---- our server, as the --serve child ----

int serve() {
  return testing::serve_headless_queen({
      .events = std::make_shared<testing::SilentEvents>(),
      .notifier = std::make_shared<testing::SilentNotifier>(),
      .announce_port =
          [](std::uint16_t port) {
            std::printf("PORT %u\n", static_cast<unsigned>(port));
            std::fflush(stdout);
          },
  });
}

// ---- the driver ----

// One call on a fresh connection to our server's /mcp, outside any measurement.
std::optional<HttpAnswer> call_once(std::uint16_t port, std::string body) {
  net::io_context context(1);
  std::optional<HttpAnswer> answer;
  net::co_spawn(
      context,
      [&]() -> net::awaitable<void> {
        RpcConnection connection(co_await net::this_coro::executor);
        if (co_await connection.connect({net::ip::make_address_v4("127.0.0.1"), port})) co_return;
        answer = co_await connection.post("/mcp", body);
        connection.close();
      },
      net::detached);
  context.run();
  return answer;
}

// Spawns the bees both servers list and returns our listing text; nothing when a call fails.
std::optional<std::string> spawn_bees(std::uint16_t port, const std::filesystem::path& working_dir) {
  for (int index = 1; index <= kBees; ++index) {
    const auto call = nlohmann::json{{"jsonrpc", "2.0"},
                                     {"id", index},
                                     {"method", "tools/call"},
                                     {"params",
                                      {{"name", "spawn_bee"},
                                       {"arguments",
                                        {{"name", fmt::format("Bench bee {}", index)},
                                         {"command", "sleep 600"},
                                         {"working_dir", working_dir.string()}}}}}};
    const auto answer = call_once(port, call.dump());
    if (!answer || answer->status != 200 || answer->body.find("\"result\"") == std::string::npos) {
      std::cerr << "spawn_bee failed: " << (answer ? answer->body : "no answer") << std::endl;
      return std::nullopt;
    }
  }
  const auto listing = call_once(port, list_bees_call(1));
  if (!listing || listing->status != 200) return std::nullopt;
  return detail::listing_text(listing->body);
}

struct Measured {
  RoundTripFigures figures;
  double server_cpu_us_per_call = 0;
};

Measured measure(ServerProcess& server, std::size_t clients, const std::string& listing) {
  const double cpu_before = server.cpu_seconds();
  Measured measured{measure_round_trips(server.port(), clients, kGeneratorThreads, kWarmUp, kWindow, listing)};
  const double cpu = server.cpu_seconds() - cpu_before;
  if (measured.figures.all_calls > 0) {
    measured.server_cpu_us_per_call = cpu * 1e6 / static_cast<double>(measured.figures.all_calls);
  }
  return measured;
}

// Each figure is the median over the repeats; counts of faults are summed.
Measured median_of(std::vector<Measured> runs) {
  const auto median = [&runs](auto field) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(field(run));
    std::ranges::sort(values);
    return values[values.size() / 2];
  };
  Measured result;
  result.figures.calls_per_second = median([](const Measured& m) { return m.figures.calls_per_second; });
  result.figures.p50_ms = median([](const Measured& m) { return m.figures.p50_ms; });
  result.figures.p99_ms = median([](const Measured& m) { return m.figures.p99_ms; });
  result.figures.generator_busy = median([](const Measured& m) { return m.figures.generator_busy; });
  result.server_cpu_us_per_call = median([](const Measured& m) { return m.server_cpu_us_per_call; });
  for (const auto& run : runs) {
    result.figures.failures += run.figures.failures;
    result.figures.wrong_listings += run.figures.wrong_listings;
  }
  return result;
}

void print_row(std::size_t clients, const char* name, const Measured& measured) {
  const auto& f = measured.figures;
  std::printf("%7zu  %-9s %10.0f %9.3f %9.3f %13.1f %9.0f%% %8llu %6llu\n", clients, name, f.calls_per_second, f.p50_ms,
              f.p99_ms, measured.server_cpu_us_per_call, f.generator_busy * 100,
              static_cast<unsigned long long>(f.failures), static_cast<unsigned long long>(f.wrong_listings));
}

bool faultless(const RoundTripFigures& f) { return f.failures + f.wrong_listings == 0; }
bool faultless(const SseFigures& f) { return f.posts_refused + f.lost + f.duplicated + f.misrouted + f.failed == 0; }

struct Verdict {
  bool goals_met = true;
  bool faultless = true;
};

void compare_round_trips(ServerProcess& ours, ServerProcess& sdk, const std::string& listing, Verdict& verdict) {
  std::printf(
      "tools/call list_bees over POST /mcp: %d bees listed (%zu bytes of text); medians of %d alternated runs "
      "of %lld ms after %lld ms of warm-up; %zu generator threads\n",
      kBees, listing.size(), kRepeats, static_cast<long long>(kWindow.count()), static_cast<long long>(kWarmUp.count()),
      kGeneratorThreads);
  std::printf("%7s  %-9s %10s %9s %9s %13s %10s %8s %6s\n", "clients", "server", "calls/s", "p50 ms", "p99 ms",
              "server cpu us", "generator", "failures", "wrong");
  for (const auto clients : kClientCounts) {
    std::vector<Measured> our_runs, their_runs;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      our_runs.push_back(measure(ours, clients, listing));
      their_runs.push_back(measure(sdk, clients, listing));
    }
    const auto mine = median_of(std::move(our_runs));
    const auto theirs = median_of(std::move(their_runs));
    print_row(clients, "marplune", mine);
    print_row(clients, "sdk", theirs);
    const double ratio =
        theirs.figures.calls_per_second > 0 ? mine.figures.calls_per_second / theirs.figures.calls_per_second : 0;
    const double p99_ratio = theirs.figures.p99_ms > 0 ? mine.figures.p99_ms / theirs.figures.p99_ms : 0;
    std::printf("%7zu  ratio     throughput x%.2f (goal >= 5), p99 x%.2f of the SDK's (goal < 1)\n", clients, ratio,
                p99_ratio);
    verdict.goals_met = verdict.goals_met && ratio >= 5 && p99_ratio < 1;
    verdict.faultless = verdict.faultless && faultless(mine.figures) && faultless(theirs.figures);
  }
  std::printf("peak resident memory after the round trips: marplune %llu KiB, SDK server %llu KiB\n",
              static_cast<unsigned long long>(ours.peak_resident_kib()),
              static_cast<unsigned long long>(sdk.peak_resident_kib()));
}

void check_sse_delivery(ServerProcess& ours, Verdict& verdict) {
  std::printf("\n%zu SSE sessions at once, %zu posting connections each, %llu calls per connection, %d rounds\n",
              kSseSessions, kPostersPerSession, static_cast<unsigned long long>(kCallsPerPoster), kSseRounds);
  std::uint64_t first_peak = 0;
  std::uint64_t last_peak = 0;
  for (int round = 1; round <= kSseRounds; ++round) {
    const auto f = measure_sse_sessions(ours.port(), kSseSessions, kPostersPerSession, kCallsPerPoster, 60s);
    last_peak = ours.peak_resident_kib();
    if (round == 1) first_peak = last_peak;
    std::printf(
        "round %d: %zu sessions opened, %llu calls posted (%llu refused), %llu replies in %.2f s (%.0f/s): "
        "%llu lost, %llu doubled, %llu misrouted, %llu errors; marplune resident %llu KiB, peak %llu KiB\n",
        round, f.sessions_opened, static_cast<unsigned long long>(f.calls_posted),
        static_cast<unsigned long long>(f.posts_refused), static_cast<unsigned long long>(f.replies), f.seconds,
        static_cast<double>(f.replies) / f.seconds, static_cast<unsigned long long>(f.lost),
        static_cast<unsigned long long>(f.duplicated), static_cast<unsigned long long>(f.misrouted),
        static_cast<unsigned long long>(f.failed), static_cast<unsigned long long>(ours.resident_kib()),
        static_cast<unsigned long long>(last_peak));
    verdict.faultless = verdict.faultless && f.sessions_opened == kSseSessions && faultless(f);
  }
  std::printf("peak growth from round 1 to round %d: %lld KiB\n", kSseRounds,
              static_cast<long long>(last_peak) - static_cast<long long>(first_peak));
  const auto stalled = measure_stalled_reader(ours.port(), kStalledCallLimit);
  std::printf("a session that never reads its stream: %s after %llu calls were accepted; marplune peak %llu KiB\n",
              stalled.dropped ? "dropped" : "NOT dropped", static_cast<unsigned long long>(stalled.accepted),
              static_cast<unsigned long long>(ours.peak_resident_kib()));
  verdict.faultless = verdict.faultless && stalled.opened && stalled.dropped;
}

// Exit status 1 when a reply went missing or wrong, or a server could not be run; the goals are
// reported, not enforced, since they depend on the machine.
int drive(const std::filesystem::path& sdk_dir) {
  if (!std::filesystem::exists(sdk_dir / "node_modules/@modelcontextprotocol/sdk")) {
    std::cerr << "the MCP SDK is not installed in " << sdk_dir.string() << ": run scripts/setup" << std::endl;
    return 1;
  }
  // The bees' working folder and the listing handed to the SDK server.
  ScratchDir scratch("marplune-mcp-bench");
  if (scratch.path().empty()) return 1;
  const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
  auto ours = ServerProcess::start({self, "--serve"}, 10s);
  if (!ours) return 1;
  const auto listing = spawn_bees(ours->port(), scratch.path());
  if (!listing) return 1;
  const auto fixture = scratch.path() / "bees.json";
  std::ofstream(fixture) << *listing;
  auto sdk = ServerProcess::start({"node", (sdk_dir / "sdk_server.mjs").string(), fixture.string()}, 20s);
  if (!sdk) return 1;

  Verdict verdict;
  compare_round_trips(*ours, *sdk, *listing, verdict);
  check_sse_delivery(*ours, verdict);
  std::printf("\nthroughput and p99 goals %s; every reply %s\n", verdict.goals_met ? "met" : "NOT met",
              verdict.faultless ? "arrived once, where it belonged" : "did NOT arrive once where it belonged");
  return verdict.faultless ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--serve") return serve();
  std::signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path sdk_dir =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(MARPLUNE_SOURCE_DIR) / "bench/mcp";
  return drive(sdk_dir);
}
