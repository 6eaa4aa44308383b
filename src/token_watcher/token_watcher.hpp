// The "token-watcher" thread: runs a pass over the running agent bees, sleeps 5 s (15 s while
// tracking is off or no agent bee runs) and starts again, for as long as its owner keeps it. It
// reads the registry only through its listing, never changes it, and emits only "tokens:update".
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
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

class TokenWatcher {
 public:
  TokenWatcher(const TokenWatcher&) = delete;
  TokenWatcher& operator=(const TokenWatcher&) = delete;
  // Stops the thread after its current pass and joins it.
  ~TokenWatcher();

 private:
  friend std::unique_ptr<TokenWatcher> start_token_watcher(TokenWatcherSetup setup);

  explicit TokenWatcher(TokenWatcherSetup setup) : setup_(std::move(setup)) {}
  void run();
  void pause(std::chrono::milliseconds duration);

  TokenWatcherSetup setup_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  std::thread thread_;
};

// Starts the thread "token-watcher". Nothing when it cannot be created (or a required part of
// `setup` is missing): the program then runs without token figures, and nothing is reported.
std::unique_ptr<TokenWatcher> start_token_watcher(TokenWatcherSetup setup);

}  // namespace marplune::token_watcher
