#include <gtest/gtest.h>

#include <thread>

#include "common/json.hpp"
#include "monitor/resource_monitor.hpp"
#include "process_manager/process_manager.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"
#include "support/subreaper.hpp"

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
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       best <= kIdleBound && std::chrono::steady_clock::now() < deadline;) {
    monitor.run_pass();
    std::this_thread::sleep_for(300ms);
    const auto updates = sink.named("metrics:update");
    if (updates.empty()) continue;
    const auto processes = updates.back().json()["processes"];
    ASSERT_EQ(processes.size(), 1u);
    EXPECT_GT(processes[0]["memoryBytes"].get<std::uint64_t>(), 0u);
    best = std::max(best, processes[0]["cpuPercent"].get<double>());
  }
  EXPECT_GT(best, kIdleBound);
  manager->kill_all();
}

INSTANTIATE_TEST_SUITE_P(BothModes, BeeTreeMetrics, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InCgroups" : "WithoutCgroups"; });

}  // namespace
}  // namespace marplune::monitor
