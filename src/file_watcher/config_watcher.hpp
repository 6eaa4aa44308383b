// Watches the one project file found at start-up and pushes its contents as "config:reloaded"
// whenever it is created or saved. Reloads come at most once per 500 ms; a change dropped inside
// that window earns one more reload when the window ends, so the final state of a save always
// arrives. Projects opened later are not watched; the last loaded contents are not kept.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "common/stoppable_thread.hpp"
#include "platform/fs_watcher.hpp"

namespace marplune::file_watcher {

inline constexpr std::chrono::milliseconds kReloadWindow{500};

// A creation or modification naming the watched file (compared byte for byte; nothing matches
// a path without a final name).
bool qualifies(const platform::FsEvent& event, const std::optional<std::string>& watched_name);

// The watcher's state between items: the watched file and the time of the last reload attempt.
class ConfigReloader {
 public:
  // The first qualifying change always reloads: the last attempt counts as long ago.
  ConfigReloader(std::filesystem::path watched_path, EventSink& sink, const Clock& clock);

  // Handles one item of the file-system watcher; errors of the watcher are ignored.
  void on_item(const platform::FsWatchItem& item);

  // When a change was dropped inside the window: the time its reload falls due.
  std::optional<std::chrono::steady_clock::time_point> trailing_reload_due() const;
  // Reloads if that time has come.
  void on_wait_ended();

 private:
  void reload(std::chrono::steady_clock::time_point now);

  std::filesystem::path watched_path_;
  std::optional<std::string> watched_name_;
  EventSink& sink_;
  const Clock& clock_;
  std::chrono::steady_clock::time_point last_attempt_;
  bool change_dropped_ = false;
};

// The body of the watcher thread: resolves `path`, watches its folder and handles changes
// until the watch ends or `stop` is requested. Set-up failures are logged and end it.
void watch_config_file(EventSink& sink, const std::filesystem::path& path, const Clock& clock,
                       const std::stop_token& stop);

// Runs the watch on the "config-watcher" thread; destroying what it returns ends the watch and
// joins the thread. Nothing when the thread cannot be started; start-up carries on without a watcher.
std::unique_ptr<StoppableThread> start_config_watcher(std::shared_ptr<EventSink> sink, std::filesystem::path path);

}  // namespace marplune::file_watcher
