// The resource monitor's own CPU use while many idle bees run.
//
// Input: bees of the real registry (1,000 unless the second argument gives another count), each
// running `exec sleep 3600` in its pseudo-terminal, each in a cgroup of its own where this machine
// delegates one to the program, as the program does; the real monitor thread samples them every 5 s
// for the measured time (60 s unless the first argument gives other seconds) and emits into a sink
// that drops everything.
// Measured: this process's CPU time (user + system) over that time, in percent of one core,
// against the same process with the same bees and no monitor over the same time as the baseline,
// and the cost of one pass (the mean of a run of passes one after the other).
// Goal: under 1 % of one core at 1,000 bees.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "monitor/resource_monitor.hpp"
#include "platform/cgroup.hpp"
#include "process_manager/process_manager.hpp"

namespace {

using namespace marplune;

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percent_of_core_while(std::chrono::seconds duration) {
  const double before = cpu_seconds();
  std::this_thread::sleep_for(duration);
  return 100.0 * (cpu_seconds() - before) / static_cast<double>(duration.count());
}

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds duration(argc > 1 ? std::atoi(argv[1]) : 60);
  const int bees = argc > 2 ? std::atoi(argv[2]) : 1000;
  constexpr int kPasses = 20;

  process_manager::ProcessManagerOptions options;
  options.cgroups = platform::BeeCgroups::open_delegated();
  const bool in_groups = options.cgroups != nullptr;
  auto registry = process_manager::ProcessManager::create(std::move(options));
  for (int i = 0; i < bees; ++i) {
    project::BeeConfig config;
    config.command = "exec sleep 3600";
    if (const auto spawned = registry->spawn_without_channel("bench/bee-" + std::to_string(i), "idle", config);
        !spawned) {
      std::fprintf(stderr, "could not start bee %d: %s\n", i, spawned.error().text().c_str());
      return 1;
    }
  }
  auto sink = std::make_shared<NullEventSink>();

  SystemClock clock;
  platform::ProcessSampler sampler(platform::make_proc_source(), clock);
  monitor::ResourceMonitor direct(*registry, *sink, sampler);
  direct.run_pass();  // the first pass meets every bee for the first time
  const auto start = std::chrono::steady_clock::now();
  const double cpu_before = cpu_seconds();
  for (int i = 0; i < kPasses; ++i) direct.run_pass();
  const std::chrono::duration<double, std::milli> pass_time = (std::chrono::steady_clock::now() - start) / kPasses;
  const double pass_cpu_ms = 1e3 * (cpu_seconds() - cpu_before) / kPasses;

  const double baseline = percent_of_core_while(duration);
  double measured = 0;
  {
    auto running = monitor::start_resource_monitor(registry, sink);
    if (!running) return 1;
    measured = percent_of_core_while(duration);
  }
  registry->kill_all();

  std::printf("one pass over %d bees (%s): %.3f ms wall, %.3f ms CPU\n", bees,
              in_groups ? "each in its cgroup" : "process trees, no cgroup delegated", pass_time.count(), pass_cpu_ms);
  std::printf("idle baseline over %lld s: %.4f %% of one core\n", static_cast<long long>(duration.count()), baseline);
  std::printf("monitor running over %lld s: %.4f %% of one core (%.4f above baseline)\n",
              static_cast<long long>(duration.count()), measured, measured - baseline);
  std::printf("ratio to the 1 %% goal: %.3f\n", (measured - baseline) / 1.0);
  return 0;
}
