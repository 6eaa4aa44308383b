// The background loop that samples the CPU and memory of every running bee and pushes
// "metrics:update". A bee's figures are those of all of its processes (its cgroup where it has
// one, else its process tree with what carries its mark); it writes nothing to disk and logs
// nothing.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "common/stoppable_thread.hpp"
#include "platform/process_sampler.hpp"
#include "process_manager/bee_operations.hpp"

namespace marplune::monitor {

inline constexpr std::chrono::milliseconds kPauseAfterPass{5000};
// With no bee running a pass is one registry look-up, so it can wait longer.
inline constexpr std::chrono::milliseconds kPauseWhenIdle{15000};

class ResourceMonitor {
 public:
  ResourceMonitor(const process_manager::BeeOperations& registry, EventSink& sink, platform::ProcessSampler& sampler)
      : registry_(registry), sink_(sink), sampler_(sampler) {}

  // Samples the running bees once and emits their figures unless none was found. Returns the
  // pause before the next pass.
  std::chrono::milliseconds run_pass();

  // Passes and pauses, the first pass at once, until `stop` is requested.
  void run(Sleeper& sleeper, const std::stop_token& stop);

 private:
  const process_manager::BeeOperations& registry_;
  EventSink& sink_;
  platform::ProcessSampler& sampler_;
};

// Starts the loop on the "resource-monitor" thread; destroying what it returns wakes the thread
// from its pause and joins it. Nothing when the thread cannot be started; the caller carries on
// without figures.
std::unique_ptr<StoppableThread> start_resource_monitor(std::shared_ptr<const process_manager::BeeOperations> registry,
                                                        std::shared_ptr<EventSink> sink);

}  // namespace marplune::monitor
