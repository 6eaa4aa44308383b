#include "token_watcher/token_watcher.hpp"

#include "common/named_thread.hpp"
#include "settings/data_dir.hpp"
#include "token_watcher/watcher_pass.hpp"

namespace marplune::token_watcher {

std::filesystem::path watcher_home_folder() { return settings::environment_text("HOME").value_or("."); }

std::unique_ptr<TokenWatcher> start_token_watcher(TokenWatcherSetup setup) {
  if (!setup.sink || !setup.registry || !setup.tracking_enabled) return nullptr;
  std::unique_ptr<TokenWatcher> watcher(new TokenWatcher(std::move(setup)));
  auto thread = start_named_thread("token-watcher", [raw = watcher.get()] { raw->run(); });
  if (!thread) return nullptr;
  watcher->thread_ = std::move(*thread);
  return watcher;
}

TokenWatcher::~TokenWatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TokenWatcher::run() {
  WatchStates states;
  const WatcherSources sources{*setup_.registry, *setup_.tracking_enabled, setup_.home, *setup_.sink};
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    std::chrono::milliseconds next_pass = kPauseWhileIdle;
    try {
      next_pass = run_token_watcher_pass(sources, states);
    } catch (...) {
      // Only memory exhaustion gets here, possibly halfway through a bee's read: following every
      // bee afresh is the one way to be sure no line is counted twice.
      states.clear();
    }
    pause(next_pass);
  }
}

void TokenWatcher::pause(std::chrono::milliseconds duration) {
  if (setup_.sleeper) {
    setup_.sleeper->sleep_for(duration);
    return;
  }
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, duration, [this] { return stopping_; });
}

}  // namespace marplune::token_watcher
