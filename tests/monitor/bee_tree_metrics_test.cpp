#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

#include "common/json.hpp"
#include "monitor/resource_monitor.hpp"
#include "process_manager/process_manager.hpp"
#include "support/manual_clock.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"
#include "support/subreaper.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace marplune::monitor {
namespace {

using namespace std::chrono_literals;

// A bee's work is done by what its shell starts, not by the shell: sampling the root alone read
// 0.0 % for a bee whose child loops flat out. The figures are the whole tree's, from the bee's
// cgroup where it has one, else from its processes.
class BeeTreeMetrics : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testing::become_subreaper();
    process_manager::ProcessManagerOptions options;
    if (GetParam()) {
      options.cgroups = platform::BeeCgroups::open_delegated();
      if (!options.cgroups) GTEST_SKIP() << "no delegated cgroup v2 group here";
    }
    manager = process_manager::ProcessManager::create(std::move(options));
  }

  std::shared_ptr<process_manager::ProcessManager> manager;
  testing::RecordingSink sink;
  SystemClock clock;
  platform::ProcessSampler sampler{platform::make_proc_source(), clock};
};

TEST_P(BeeTreeMetrics, ABeeWhoseChildLoopsShowsThatCpu) {
  project::BeeConfig config;
  // The root waits in `wait`; the child, a shell of its own, loops; a grandchild sleeps.
  config.command = "sh -c 'sleep 900 & while :; do :; done' & wait";
  ASSERT_TRUE(manager->spawn_without_channel("t/busy-child", "busy", config));
  ResourceMonitor monitor(*manager, sink, sampler);

  // The loop wants a whole core, but a loaded machine may leave it far less; passes go on until
  // it shows above what an idle shell could ever read.
  constexpr double kIdleBound = 5.0;
  double best = 0;
  // A pass that meets the root in the middle of its exec reads no memory for it.
  std::uint64_t most_memory = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       best <= kIdleBound && std::chrono::steady_clock::now() < deadline;) {
    monitor.run_pass();
    std::this_thread::sleep_for(300ms);
    const auto updates = sink.named("metrics:update");
    if (updates.empty()) continue;
    const auto processes = updates.back().json()["processes"];
    ASSERT_EQ(processes.size(), 1u);
    most_memory = std::max(most_memory, processes[0]["memoryBytes"].get<std::uint64_t>());
    best = std::max(best, processes[0]["cpuPercent"].get<double>());
  }
  EXPECT_GT(best, kIdleBound);
  EXPECT_GT(most_memory, 0u);
  manager->kill_all();
}

// A pass over bees that have not run since the previous one keeps their figures; a bee that then
// wakes shows its work at the next pass, and the one that sleeps on stays at none.
TEST_P(BeeTreeMetrics, ABeeThatWakesAfterQuietPassesShowsItsCpu) {
  testing::TempDir folder;
  const std::filesystem::path go = folder.path() / "go";
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  project::BeeConfig waking;
  waking.command = "read line < '" + go.string() + "'; while :; do :; done";
  project::BeeConfig sleeping;
  sleeping.command = "exec sleep 900";
  ASSERT_TRUE(manager->spawn_without_channel("t/waking", "waking", waking));
  ASSERT_TRUE(manager->spawn_without_channel("t/sleeping", "sleeping", sleeping));
  ResourceMonitor monitor(*manager, sink, sampler);
  struct Figures {
    double cpu_percent = -1;
    std::uint64_t memory_bytes = 0;
  };
  const auto pass = [&] {
    monitor.run_pass();
    std::map<std::string, Figures> figures;
    const auto updates = sink.named("metrics:update");
    if (updates.empty()) return figures;
    const auto update = updates.back().json();
    for (const auto& process : update["processes"]) {
      figures[process["beeId"].get<std::string>()] = {.cpu_percent = process["cpuPercent"].get<double>(),
                                                      .memory_bytes = process["memoryBytes"].get<std::uint64_t>()};
    }
    return figures;
  };
  const auto quiet = [](const Figures& bee) { return bee.cpu_percent == 0.0 && bee.memory_bytes > 0; };
  // Quiet once the shell waits on the pipe and the other sleeps; then a pass with nothing new.
  ASSERT_TRUE(testing::eventually([&] {
    std::this_thread::sleep_for(100ms);
    const auto figures = pass();
    return figures.size() == 2 && quiet(figures.at("t/waking")) && quiet(figures.at("t/sleeping"));
  }));
  std::this_thread::sleep_for(100ms);
  const auto kept = pass();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(quiet(kept.at("t/waking")) && quiet(kept.at("t/sleeping")));

  { std::ofstream{go} << "go\n"; }
  constexpr double kIdleBound = 5.0;
  double best = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       best <= kIdleBound && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(300ms);
    const auto figures = pass();
    best = std::max(best, figures.at("t/waking").cpu_percent);
    EXPECT_LT(figures.at("t/sleeping").cpu_percent, kIdleBound);
    EXPECT_GT(figures.at("t/sleeping").memory_bytes, 0u);
  }
  EXPECT_GT(best, kIdleBound);
  manager->kill_all();
}

// Each child of this bee starts and ends between two passes, so no pass ever sees one running;
// summing the members found at each pass reads 0.4 % for a loop that keeps a third of a core busy.
// Without a cgroup the children's time reaches the figures only through what their shell, which
// waits for each, reports for its ended children.
TEST(BeeTreeMetricsWithoutCgroups, ChildrenThatEndBetweenPassesCountAsMuchAsTheyUsed) {
  testing::become_subreaper();
  auto manager = process_manager::ProcessManager::create({});
  testing::RecordingSink sink;
  testing::ManualClock clock;
  platform::ProcessSampler sampler{platform::make_proc_source(), clock};
  testing::TempDir folder;
  const std::filesystem::path go = folder.path() / "go";
  project::BeeConfig config;
  config.command = "while [ ! -e '" + go.string() +
                   "' ]; do sleep 0.05; done; i=0; while [ $i -lt 40 ]; do "
                   "sh -c 'j=0; while [ $j -lt 40000 ]; do j=$((j+1)); done'; i=$((i+1)); done; exec sleep 600";
  const auto bee = manager->spawn_without_channel("t/short-children", "short", config);
  ASSERT_TRUE(bee) << bee.error().text();
  const auto root = static_cast<pid_t>(*bee->pid);

  // The root's own time and that of every child it waited for: all that the bee used.
  auto used_ticks = [root] {
    std::ifstream stat("/proc/" + std::to_string(root) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto parsed = platform::parse_proc_stat(line);
    return parsed ? parsed->cpu_ticks + parsed->ended_children_ticks : 0;
  };
  ResourceMonitor monitor(*manager, sink, sampler);
  const std::uint64_t before = used_ticks();
  monitor.run_pass();
  { std::ofstream{go}; }

  // One second on the sampler's clock between passes: each pass's figure is the seconds used.
  double counted_seconds = 0;
  bool finished = false;
  for (const auto deadline = std::chrono::steady_clock::now() + 120s;
       !finished && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(400ms);
    finished = testing::sleeps_in_program(root, "sleep");
    clock.advance(1s);
    monitor.run_pass();
    const auto processes = sink.named("metrics:update").back().json()["processes"];
    ASSERT_EQ(processes.size(), 1u);
    counted_seconds += processes[0]["cpuPercent"].get<double>() / 100.0;
  }
  ASSERT_TRUE(finished) << "the loop did not end";
  const double used_seconds = static_cast<double>(used_ticks() - before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  ASSERT_GT(used_seconds, 0.5) << "too little work to compare";
  EXPECT_NEAR(counted_seconds, used_seconds, 0.2 * used_seconds);
  manager->kill_all();
}

INSTANTIATE_TEST_SUITE_P(BothModes, BeeTreeMetrics, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InCgroups" : "WithoutCgroups"; });

}  // namespace
}  // namespace marplune::monitor
