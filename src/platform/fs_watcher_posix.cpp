// FsWatcher on inotify. The kernel's queue is the channel: events wait there until `next` reads
// them, and an overflow of that queue is reported as an error item.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <system_error>
#include <utility>

#include "common/app_error.hpp"
#include "common/unique_fd.hpp"
#include "platform/fs_watcher.hpp"

namespace marplune::platform {
namespace {

std::string system_text(int error) { return describe_os_error(std::error_code(error, std::generic_category())); }

// Only what a save or a removal of an entry can produce; plain writes (IN_MODIFY) and reads are
// left out so a busy file beside the watched one costs nothing.
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Tests bits rather than equality, since the kernel may add flags such as IN_ISDIR. A rename of a
// to b inside the folder gives Modify for a, then Modify for b.
std::optional<FsEventKind> kind_of(std::uint32_t mask) {
  if (mask & IN_CREATE) return FsEventKind::Create;
  if (mask & IN_DELETE) return FsEventKind::Remove;
  if (mask & (IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO)) return FsEventKind::Modify;
  return std::nullopt;
}

// One thread reads: next polls, read_events and on_event fill ready_, and next hands out one item
// a call. stop may come from another thread and touches only stop_requested_ and wake_; the other
// state has no lock and belongs to the reader.
class InotifyWatcher final : public FsWatcher {
 public:
  InotifyWatcher(UniqueFd inotify, UniqueFd wake) : inotify_(std::move(inotify)), wake_(std::move(wake)) {}

  std::expected<void, std::string> watch(const std::filesystem::path& folder) override {
    std::error_code error;
    // Made absolute once, so the event paths built from it stay right if the current folder
    // changes later.
    folder_ = folder.empty() ? std::filesystem::current_path(error) : std::filesystem::absolute(folder, error);
    if (error) return std::unexpected(system_text(error.value()));
    if (::inotify_add_watch(inotify_.get(), folder_.c_str(), kEntryEvents | kFolderGone | IN_ONLYDIR) < 0) {
      return std::unexpected(system_text(errno));
    }
    return {};
  }

  std::optional<FsWatchItem> next(std::optional<std::chrono::milliseconds> timeout) override {
    // Fixed before the loop, so interrupted polls and events that yield no item do not lengthen
    // the wait.
    const auto deadline = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    while (!take_stop() && ready_.empty() && !ended_) {
      int wait_ms = -1;
      if (deadline) {
        // Rounding up keeps a rest of 0.4 ms from becoming a poll of 0 ms, which would spin until
        // the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30));
      }
      pollfd fds[2] = {{.fd = inotify_.get(), .events = POLLIN, .revents = 0},
                       {.fd = wake_.get(), .events = POLLIN, .revents = 0}};
      // A wake-up by stop, or a signal, matches neither branch below: the loop goes round and
      // take_stop decides.
      const int got = ::poll(fds, 2, wait_ms);
      if (got < 0 && errno != EINTR) {
        finish_with_error("waiting for changes failed: " + system_text(errno));
      } else if (got > 0 && (fds[0].revents & POLLIN)) {
        read_events();
      }
    }
    if (!ready_.empty()) {
      FsWatchItem item = std::move(ready_.front());
      ready_.pop_front();
      return item;
    }
    return std::nullopt;
  }

  // Stays false while items are queued, so a reader still gets the changes that came before the
  // folder went.
  bool ended() const override { return ended_ && ready_.empty(); }

  void stop() override {
    // Set before the write, so the reader that wakes finds it. Nothing reads the counter back:
    // wake_ stays readable, and a poll begun just after the flag was checked returns at once too.
    stop_requested_ = true;
    const std::uint64_t one = 1;
    // A full counter still wakes the reader, so a failed write changes nothing.
    [[maybe_unused]] auto ignored = ::write(wake_.get(), &one, sizeof one);
  }

 private:
  // Once stopped, whatever is still queued is dropped: the owner wants the reader gone.
  bool take_stop() {
    if (!stop_requested_) return false;
    ended_ = true;
    ready_.clear();
    return true;
  }

  void read_events() {
    alignas(inotify_event) char buffer[16 * 1024];
    const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno != EAGAIN && errno != EINTR) finish_with_error("reading changes failed: " + system_text(errno));
      return;
    }
    // Records vary in length: a 16-byte header is followed by len bytes of padded name. For a.txt
    // len is 16, so the next record starts 32 bytes on.
    for (ssize_t offset = 0; offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      on_event(*event);
    }
  }

  void on_event(const inotify_event& event) {
    // Comes first because an overflow record has no name and no kind, so the last test would drop
    // it. The watch goes on after it.
    if (event.mask & IN_Q_OVERFLOW) {
      ready_.emplace_back(FsWatchError{.message = "too many changes at once; some were lost"});
      return;
    }
    if (event.mask & kFolderGone) {
      ended_ = true;
      return;
    }
    const auto kind = kind_of(event.mask);
    // A change of the folder's own attributes arrives without a name and is left out; so is what
    // follows the folder's end in the same buffer.
    if (!kind || event.len == 0 || ended_) return;
    ready_.emplace_back(FsEvent{.kind = *kind, .paths = {folder_ / std::string(event.name)}});
  }

  void finish_with_error(std::string message) {
    ready_.emplace_back(FsWatchError{.message = std::move(message)});
    ended_ = true;
  }

  UniqueFd inotify_;
  UniqueFd wake_;
  std::filesystem::path folder_;
  std::deque<FsWatchItem> ready_;
  bool ended_ = false;
  std::atomic<bool> stop_requested_ = false;
};

}  // namespace

std::expected<std::unique_ptr<FsWatcher>, std::string> create_fs_watcher() {
  UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (inotify.get() < 0) return std::unexpected(system_text(errno));
  UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wake.get() < 0) return std::unexpected(system_text(errno));
  return std::make_unique<InotifyWatcher>(std::move(inotify), std::move(wake));
}

}  // namespace marplune::platform
