// What one queen `spawn_bee` costs as the registry fills up.
//
// Input: the real registry with one bee the user started (`exec sleep 3600` in a scratch folder),
// then `spawn_bee` tool calls (`exec sleep 3600`, no folder given, so each takes the default
// folder and the automatic parent from the registry) until 1,000 bees run.
// Measured: the wall time of each call; the p50 and p99 of the calls made while 1-10 bees ran
// (the baseline) and of those made while 990-1,000 ran, and their ratio.
// Goal: a ratio near 1: nothing in a spawn grows with the number of bees.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/json.hpp"
#include "mcp_tools/spawn_bee_tool.hpp"
#include "process_manager/process_manager.hpp"
#include "scratch_dir.hpp"
#include "support/silent_services.hpp"

namespace {

using namespace marplune;
using SteadyClock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double share) {
  std::ranges::sort(values);
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main() {
  constexpr int kBees = 1000;
  constexpr int kWindow = 10;
  const bench::ScratchDir scratch("queen_spawn_cost");
  auto registry = process_manager::ProcessManager::create({});
  project::BeeConfig user_bee;
  user_bee.command = "exec sleep 3600";
  user_bee.working_dir = scratch.path().string();
  if (!registry->spawn_without_channel("user/main", "main", user_bee)) return 1;

  testing::SilentEvents events;
  testing::SilentNotifier notifier;
  testing::NoSettings settings;
  SystemClock clock;
  mcp_tools::QueenBeeIdAllocator ids(clock);
  ThreadSleeper sleeper;
  mcp_tools::ToolServices services{.bees = *registry,
                                   .events = events,
                                   .notifier = notifier,
                                   .settings = settings,
                                   .bee_ids = ids,
                                   .sleeper = sleeper};
  std::vector<double> first, last;
  for (int bee = 1; bee < kBees; ++bee) {
    const auto start = SteadyClock::now();
    const auto result = mcp_tools::spawn_bee_tool(Json{{"name", "worker"}, {"command", "exec sleep 3600"}}, services);
    const double millis = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    if (!result) {
      std::fprintf(stderr, "spawn %d failed: %s\n", bee, result.error().c_str());
      return 1;
    }
    if (bee < kWindow) first.push_back(millis);
    if (bee >= kBees - kWindow) last.push_back(millis);
  }
  const auto kill_start = SteadyClock::now();
  registry->kill_all();
  const double kill_seconds = std::chrono::duration<double>(SteadyClock::now() - kill_start).count();
  std::printf("kill_all of %d bees: %.2f s\n", kBees, kill_seconds);
  std::printf("spawn_bee at 1-%d bees: p50 %.3f ms  p99 %.3f ms\n", kWindow, percentile(first, 0.5),
              percentile(first, 0.99));
  std::printf("spawn_bee at %d-%d bees: p50 %.3f ms  p99 %.3f ms\n", kBees - kWindow, kBees, percentile(last, 0.5),
              percentile(last, 0.99));
  std::printf("p50 ratio (full / baseline): %.3f\n", percentile(last, 0.5) / percentile(first, 0.5));
  return 0;
}
