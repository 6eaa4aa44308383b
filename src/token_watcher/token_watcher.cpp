#include "token_watcher/token_watcher.hpp"

#include "settings/data_dir.hpp"
#include "token_watcher/watcher_pass.hpp"

namespace marplune::token_watcher {
namespace {

void watch_tokens(const TokenWatcherSetup& setup, const std::stop_token& stop) {
  WatchStates states;
  const WatcherSources sources{*setup.registry, *setup.tracking_enabled, setup.home, *setup.sink};
  StoppableSleeper own_sleeper(stop);
  Sleeper& sleeper = setup.sleeper ? *setup.sleeper : own_sleeper;
  while (!stop.stop_requested()) {
    std::chrono::milliseconds next_pass = kPauseWhileIdle;
    try {
      next_pass = run_token_watcher_pass(sources, states);
    } catch (...) {
      // Only memory exhaustion gets here, possibly halfway through a bee's read: following every
      // bee afresh is the one way to be sure no line is counted twice.
      states.clear();
    }
    sleeper.sleep_for(next_pass);
  }
}

}  // namespace

std::filesystem::path watcher_home_folder() { return settings::environment_text("HOME").value_or("."); }

std::unique_ptr<StoppableThread> start_token_watcher(TokenWatcherSetup setup) {
  if (!setup.sink || !setup.registry || !setup.tracking_enabled) return nullptr;
  auto thread = StoppableThread::start(
      "token-watcher", [setup = std::move(setup)](const std::stop_token& stop) { watch_tokens(setup, stop); });
  if (!thread) return nullptr;
  return std::make_unique<StoppableThread>(std::move(*thread));
}

}  // namespace marplune::token_watcher
