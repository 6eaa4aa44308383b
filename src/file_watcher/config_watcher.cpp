/*
 * Runs a loop on its own thread that takes file-system changes for one folder, picks those naming
 * the project file, and emits the parsed file to the sink. ConfigReloader holds the timing state
 * and is used from that loop alone, so it has no lock. The loop asks it when a postponed reload is
 * due, waits at most that long, then reports either an item or the end of the wait. A stop request
 * ends the wait through the watcher itself.
 */
#include "file_watcher/config_watcher.hpp"

#include <algorithm>

#include "common/json.hpp"
#include "common/log.hpp"
#include "common/page_events.hpp"
#include "file_watcher/config_path.hpp"
#include "project/bee_config.hpp"

namespace marplune::file_watcher {

bool qualifies(const platform::FsEvent& event, const std::optional<std::string>& watched_name) {
  if (event.kind != platform::FsEventKind::Create && event.kind != platform::FsEventKind::Modify) return false;
  // Only final names are compared, which is enough because the watch is set on the file's own
  // folder.
  return std::ranges::any_of(event.paths, [&](const auto& path) { return last_component(path) == watched_name; });
}

ConfigReloader::ConfigReloader(std::filesystem::path watched_path, EventSink& sink, const Clock& clock)
    : watched_path_(std::move(watched_path)),
      watched_name_(last_component(watched_path_)),
      sink_(sink),
      clock_(clock),
      last_attempt_(clock.now() - std::chrono::seconds(10)) {}

void ConfigReloader::on_item(const platform::FsWatchItem& item) {
  const auto* event = std::get_if<platform::FsEvent>(&item);
  if (!event || !qualifies(*event, watched_name_)) return;
  const auto now = clock_.now();
  if (now - last_attempt_ < kReloadWindow) {
    change_dropped_ = true;
    return;
  }
  reload(now);
}

// With an attempt at 0 ms and a change dropped at 200 ms, the reload is due at 500 ms. Further
// drops do not move it, so constant saving cannot postpone it forever.
std::optional<std::chrono::steady_clock::time_point> ConfigReloader::trailing_reload_due() const {
  if (!change_dropped_) return std::nullopt;
  return last_attempt_ + kReloadWindow;
}

void ConfigReloader::on_wait_ended() {
  const auto now = clock_.now();
  // The time is checked again because a wait may end early; the change then stays pending for the
  // next round.
  if (change_dropped_ && now - last_attempt_ >= kReloadWindow) reload(now);
}

void ConfigReloader::reload(std::chrono::steady_clock::time_point now) {
  // Both fields are set before loading, so a file that fails to parse also uses up the window and
  // is not retried until it changes again.
  last_attempt_ = now;
  change_dropped_ = false;
  auto config = project::QuabConfig::load_file(watched_path_);
  if (!config) {
    log::warn(log::kFileWatcher, "Failed to reload config: " + config.error().text());
    return;
  }
  (void)sink_.emit(kConfigReloadedEvent, project::to_ordered_json(*config));
}

void watch_config_file(EventSink& sink, const std::filesystem::path& path, const Clock& clock,
                       const std::stop_token& stop) {
  // When no file is found the given path is kept, so a file created there later is still noticed.
  const auto watched = resolve_config_path(path).value_or(path);
  auto watcher = platform::create_fs_watcher();
  if (!watcher) {
    log::error(log::kFileWatcher, "Failed to create file watcher: " + watcher.error());
    return;
  }
  platform::FsWatcher& changes = **watcher;
  // Declared after the watcher, so it is destroyed first and the callback cannot touch a watcher
  // that is gone.
  std::stop_callback end_watch(stop, [&changes] { changes.stop(); });
  // A path without a folder (a root) is not watched; the loop then waits until stopped.
  if (const auto folder = parent_folder(watched)) {
    if (auto watching = changes.watch(*folder); !watching) {
      log::error(log::kFileWatcher, "Failed to watch " + lossy_utf8(folder->string()) + ": " + watching.error());
      return;
    }
  }
  ConfigReloader reloader(watched, sink, clock);
  while (true) {
    std::optional<std::chrono::milliseconds> timeout;
    if (const auto due = reloader.trailing_reload_due()) {
      // Rounding up keeps the wait from ending a fraction of a millisecond early and spinning; an
      // overdue time becomes zero, not a negative wait.
      timeout =
          std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(*due - clock.now()));
    }
    // Without a pending reload the timeout is empty and the wait lasts until an item or the end of
    // the watch.
    auto item = changes.next(timeout);
    if (item) {
      reloader.on_item(*item);
    } else if (changes.ended()) {
      return;
    } else {
      reloader.on_wait_ended();
    }
  }
}

std::unique_ptr<StoppableThread> start_config_watcher(std::shared_ptr<EventSink> sink, std::filesystem::path path) {
  // The thread's function owns the path and a share of the sink, so both outlive the watch.
  auto thread = StoppableThread::start(
      "config-watcher", [sink = std::move(sink), path = std::move(path)](const std::stop_token& stop) {
        // Only an allocation can fail in here; the thread then ends rather than the process.
        try {
          SystemClock clock;
          watch_config_file(*sink, path, clock, stop);
        } catch (const std::exception& error) {
          log::error(log::kFileWatcher, std::string("Config watcher stopped: ") + error.what());
        }
      });
  if (!thread) return nullptr;
  return std::make_unique<StoppableThread>(std::move(*thread));
}

}  // namespace marplune::file_watcher
