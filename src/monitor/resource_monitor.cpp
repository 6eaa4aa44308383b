#include "monitor/resource_monitor.hpp"

#include "common/json.hpp"
#include "common/page_events.hpp"
#include "monitor/metrics_update.hpp"

namespace marplune::monitor {

std::chrono::milliseconds ResourceMonitor::run_pass() {
  auto trees = registry_.running_trees();
  std::vector<platform::SampleTarget> targets;
  targets.reserve(trees.size());
  // Only the ids and pids are read after this.
  for (auto& tree : trees)
    targets.push_back({.pid = tree.pid, .tree = std::move(tree.tree), .cgroup = std::move(tree.cgroup)});
  // Refreshing also for an empty list drops the figures of bees that have stopped.
  sampler_.refresh_trees(targets);
  if (trees.empty()) return kPauseWhenIdle;

  MetricsUpdate update;
  update.processes.reserve(trees.size());
  for (auto& [bee_id, pid, tree, cgroup] : trees) {
    // A process that ended between the registry's answer and the refresh is left out.
    if (const auto sample = sampler_.lookup(pid)) {
      update.processes.push_back({.bee_id = std::move(bee_id),
                                  .pid = pid,
                                  .cpu_percent = sample->cpu_percent,
                                  .memory_bytes = sample->memory_bytes});
    }
  }
  if (!update.processes.empty()) (void)sink_.emit(kMetricsUpdateEvent, to_ordered_json(update));
  return kPauseAfterPass;
}

void ResourceMonitor::run(Sleeper& sleeper, const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    const auto pause = run_pass();
    if (stop.stop_requested()) break;
    sleeper.sleep_for(pause);
  }
}

std::unique_ptr<StoppableThread> start_resource_monitor(std::shared_ptr<const process_manager::BeeOperations> registry,
                                                        std::shared_ptr<EventSink> sink) {
  auto thread = StoppableThread::start(
      "resource-monitor", [registry = std::move(registry), sink = std::move(sink)](const std::stop_token& stop) {
        // Only an allocation can fail in here; the thread then ends rather than the process.
        try {
          SystemClock clock;
          platform::ProcessSampler sampler(platform::make_proc_source(), clock);
          StoppableSleeper sleeper(stop);
          ResourceMonitor(*registry, *sink, sampler).run(sleeper, stop);
        } catch (const std::exception&) {
        }
      });
  if (!thread) return nullptr;
  return std::make_unique<StoppableThread>(std::move(*thread));
}

}  // namespace marplune::monitor
