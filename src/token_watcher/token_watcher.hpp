// The "token-watcher" thread: runs a pass over the running agent bees, sleeps 5 s (15 s while
// tracking is off or no agent bee runs) and starts again, for as long as its owner keeps it. It
// reads the registry only through its listing, never changes it, and emits only "tokens:update".
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "common/stoppable_thread.hpp"
#include "process_manager/bee_operations.hpp"

namespace marplune::token_watcher {

// HOME when it is set and valid UTF-8, else "." (the logs are then looked for below the
// current folder).
std::filesystem::path watcher_home_folder();

struct TokenWatcherSetup {
  std::shared_ptr<EventSink> sink;
  std::shared_ptr<const process_manager::BeeOperations> registry;
  // The token-tracking switch; the watcher only loads it, once per pass.
  std::shared_ptr<std::atomic<bool>> tracking_enabled;
  // Fixed for the thread's life.
  std::filesystem::path home = watcher_home_folder();
  // Null: the watcher's own sleep, which stopping cuts short. A sleeper given here must return
  // by itself; stopping takes effect when it does.
  std::shared_ptr<Sleeper> sleeper;
};

// Starts the thread "token-watcher"; destroying what it returns stops the thread after its current
// pass and joins it. Nothing when it cannot be created (or a required part of `setup` is missing):
// the program then runs without token figures, and nothing is reported.
std::unique_ptr<StoppableThread> start_token_watcher(TokenWatcherSetup setup);

}  // namespace marplune::token_watcher
