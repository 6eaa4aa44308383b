// The resource monitor's own CPU use while 100 idle bees run.
//
// Input: 100 children running `sleep`, listed as running bees by a registry stand-in; the real
// monitor thread samples them from /proc every 5 s for the measured time (60 s unless the first
// argument gives other seconds) and emits into a sink that drops everything.
// Measured: this process's CPU time (user + system) over that time, in percent of one core,
// against the same process idle for the same time as the baseline, and the cost of one pass.
// Goal: under 0.5 % of one core.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "monitor/resource_monitor.hpp"
#include "support/listed_bees.hpp"

extern char** environ;

namespace {

using namespace marplune;
using namespace std::chrono_literals;

using marplune::testing::ListedBees;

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
  constexpr int kBees = 100;

  std::vector<pid_t> children;
  std::unordered_map<std::string, std::uint32_t> pids;
  for (int i = 0; i < kBees; ++i) {
    const char* child_argv[] = {"sleep", "3600", nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char* const*>(child_argv), environ) != 0) {
      std::fprintf(stderr, "could not start child %d\n", i);
      return 1;
    }
    children.push_back(pid);
    pids.emplace("bench/bee-" + std::to_string(i), static_cast<std::uint32_t>(pid));
  }
  auto registry = std::make_shared<ListedBees>(pids);
  auto sink = std::make_shared<NullEventSink>();

  SystemClock clock;
  platform::ProcessSampler sampler(platform::make_proc_source(), clock);
  monitor::ResourceMonitor direct(*registry, *sink, sampler);
  constexpr int kPasses = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) direct.run_pass();
  const std::chrono::duration<double, std::milli> pass_time = (std::chrono::steady_clock::now() - start) / kPasses;

  const double baseline = percent_of_core_while(duration);
  double measured = 0;
  {
    auto running = monitor::start_resource_monitor(registry, sink);
    if (!running) return 1;
    measured = percent_of_core_while(duration);
  }

  for (pid_t pid : children) ::kill(pid, SIGKILL);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);

  std::printf("one pass over %d bees: %.3f ms\n", kBees, pass_time.count());
  std::printf("idle baseline over %lld s: %.4f %% of one core\n", static_cast<long long>(duration.count()), baseline);
  std::printf("monitor running over %lld s: %.4f %% of one core (%.4f above baseline)\n",
              static_cast<long long>(duration.count()), measured, measured - baseline);
  std::printf("ratio to the 0.5 %% goal: %.3f\n", (measured - baseline) / 0.5);
  return 0;
}
