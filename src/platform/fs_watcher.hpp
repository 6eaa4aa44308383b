// Changes to the entries of one folder (not its subfolders), delivered in order to one reader.
// A save shows as one event once its data is complete: closing a file written to, a move in or
// out and a change of attributes are modifications; the single writes before the close are not
// reported. It does not follow the folder if the folder is moved: that ends the watch.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace marplune::platform {

enum class FsEventKind { Create, Modify, Remove };

struct FsEvent {
  FsEventKind kind;
  // The affected entries, each the watched folder joined with the entry's name. A move within the
  // folder is two events: one for the old name and one for the new.
  std::vector<std::filesystem::path> paths;

  bool operator==(const FsEvent&) const = default;
};

// Changes were lost (the kernel's queue overflowed) or the folder could not be read.
struct FsWatchError {
  std::string message;
};

using FsWatchItem = std::variant<FsEvent, FsWatchError>;

class FsWatcher {
 public:
  virtual ~FsWatcher() = default;

  // Starts watching `folder`; a relative folder, the empty one included, is taken against the
  // current folder. One folder per watcher; the error is the system's text.
  virtual std::expected<void, std::string> watch(const std::filesystem::path& folder) = 0;

  // The next item, waiting at most `timeout` (for ever without one). Nothing when the time ran
  // out or the watch has ended; `ended()` tells which.
  virtual std::optional<FsWatchItem> next(std::optional<std::chrono::milliseconds> timeout) = 0;

  // True once the folder has gone or `stop` was called; nothing more will come.
  virtual bool ended() const = 0;

  // Ends the watch from any thread; a waiting `next` returns at once.
  virtual void stop() = 0;
};

// The error is the system's text, e.g. when the limit of watch instances is reached.
std::expected<std::unique_ptr<FsWatcher>, std::string> create_fs_watcher();

}  // namespace marplune::platform
