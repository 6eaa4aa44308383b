#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/named_thread.hpp"
#include "common/unique_fd.hpp"
#include "platform/adopted_reaper.hpp"
#include "platform/own_children.hpp"
#include "platform/process_tree.hpp"

namespace marplune::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A child in the program's own session may be a library's that waits for it by number, holding no
// handle on it (GLib waits so for the middle process of its double fork, right after that process
// ends). Such a child is left this long as a zombie before it counts as nobody's.
constexpr std::chrono::milliseconds kOwnSessionGrace{1000};
// While a zombie is left to its owner or to the grace above, the children are looked at again
// after this pause, doubled each time up to the longest: a library that never reaps its child
// then costs a look every two seconds, not a busy thread.
constexpr std::chrono::milliseconds kFirstLookAgain{50};
constexpr std::chrono::milliseconds kLongestLookAgain{2000};
// A process without any child has nothing to wait for, and no event tells of its next child
// (which only this program's own code or a library can start); it looks again after this pause.
constexpr std::chrono::milliseconds kChildlessPause{1000};

UniqueFd open_pidfd(int pid) { return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

// True while the child behind `handle` has ended and is not reaped yet; false also for a process
// that is not this program's child.
bool is_zombie_child(const UniqueFd& handle) {
  siginfo_t info{};
  return ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle.get()), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

void reap(const UniqueFd& handle) {
  siginfo_t info{};
  ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle.get()), &info, WEXITED | WNOHANG);
}

std::string read_small_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!fd) return text;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(fd.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
  return text;
}

std::optional<ProcessEntry> read_stat(int pid) {
  return parse_process_entry(read_small_file("/proc/" + std::to_string(pid) + "/stat"));
}

void add_pids(std::string_view text, std::vector<int>& pids) {
  while (!text.empty()) {
    const auto blank = text.find_first_of(" \n");
    int pid = 0;
    const auto word = text.substr(0, blank);
    if (std::from_chars(word.data(), word.data() + word.size(), pid).ec == std::errc() && pid > 1) pids.push_back(pid);
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
}

// An orphan is handed to the first live thread of its subreaper, which is this program's main
// thread for as long as the program runs, and a replaced image's children stay that thread's; so
// only its "children" file can list a child nobody in this program started. The other threads'
// files list only children that code of this program (or a library in it) started and waits for.
// A kernel built without those files is answered from the whole process table.
std::vector<int> children_of_main_thread() {
  std::vector<int> pids;
  const int self = ::getpid();
  const std::string path = "/proc/self/task/" + std::to_string(self) + "/children";
  if (UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); fd) {
    add_pids(read_small_file(path), pids);
    return pids;
  }
  for (const auto& entry : read_process_snapshot()) {
    if (entry.parent == self) pids.push_back(entry.pid);
  }
  return pids;
}

// The pids that a pidfd of this process names, leaving out the descriptors in `mine`. A library
// that waits for its child through a pidfd (GLib's child watch, and with it the web engine's
// processes) holds one from the start until it has reaped the child.
std::set<int> pids_held_by_pidfds(const std::set<int>& mine) {
  std::set<int> pids;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return pids;
  const int listing_fd = ::dirfd(listing);
  while (const dirent* item = ::readdir(listing)) {
    int fd = -1;
    const std::string_view name = item->d_name;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    if (fd == listing_fd || mine.contains(fd)) continue;
    char target[64];
    const ssize_t length = ::readlinkat(listing_fd, item->d_name, target, sizeof target);
    if (length <= 0 || std::string_view(target, static_cast<std::size_t>(length)) != "anon_inode:[pidfd]") continue;
    const std::string info = read_small_file("/proc/self/fdinfo/" + std::string(name));
    const auto line = info.find("\nPid:");
    if (line == std::string::npos) continue;
    std::string_view rest = std::string_view(info).substr(line + 5);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    int pid = 0;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), pid).ec == std::errc() && pid > 0) pids.insert(pid);
  }
  ::closedir(listing);
  return pids;
}

// The one reaper of the process, started by the first call.
class AdoptedReaper {
 public:
  AdoptedReaper() {
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
      failure_ = "Failed to become the subreaper of the bees' processes: " +
                 describe_os_error(std::error_code(errno, std::system_category()));
      return;
    }
    stop_event_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_event_) {
      failure_ =
          "Failed to create an event descriptor: " + describe_os_error(std::error_code(errno, std::system_category()));
      return;
    }
    // Started before anything of this image can start a child, the reaper finds as children only
    // what the image it replaced left (or what the program that exec'd it had started): nobody
    // here waits for those.
    for (const int pid : children_of_main_thread()) {
      if (auto handle = open_pidfd(pid); handle) inherited_.emplace(pid, std::move(handle));
    }
    // The table of our own children is made before this object is complete, so at exit it is
    // destroyed after this object has joined the thread that reads it.
    with_own_children([](const std::function<bool(pid_t)>&) {});
    auto thread = start_named_thread("adopted-reaper", [this] { run(); });
    if (!thread) {
      failure_ = "Failed to start the reaper thread: " + thread.error();
      return;
    }
    thread_ = std::move(*thread);
  }
  AdoptedReaper(const AdoptedReaper&) = delete;
  AdoptedReaper& operator=(const AdoptedReaper&) = delete;
  ~AdoptedReaper() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(stop_event_.get(), &one, sizeof one);
    // The thread may be in the wait for any child's end, which nothing but a child's end (or a
    // signal) interrupts: a child that ends at once gives it one.
    pid_t wake = -1;
    {
      OwnChildStart starting;
      wake = ::vfork();
      if (wake == 0) ::_exit(0);
      starting.record(wake);
    }
    thread_.join();
    if (wake > 0) {
      while (::waitpid(wake, nullptr, 0) < 0 && errno == EINTR) {
      }
      forget_own_child(wake);
    }
  }

  const std::string& failure() const { return failure_; }

 private:
  struct Ended {
    int pid;
    UniqueFd handle;
  };

  // Reaps each ended child of the main thread that no code of the program waits for: not one its
  // own code started (own_children.hpp), none a pidfd of this process names (a library's), and
  // either left by the replaced image, or outside the program's session (every process of a bee
  // lives in sessions of the bee's), or a zombie for longer than the grace.
  void reap_unwaited_children() {
    const int own_session = ::getsid(0);
    with_own_children([&](const std::function<bool(pid_t)>& is_own) {
      std::vector<Ended> ended;
      for (const int pid : children_of_main_thread()) {
        if (is_own(pid)) continue;
        auto handle = open_pidfd(pid);
        if (handle && is_zombie_child(handle)) ended.push_back({.pid = pid, .handle = std::move(handle)});
      }
      std::erase_if(first_seen_ended_,
                    [&](const auto& seen) { return std::ranges::find(ended, seen.first, &Ended::pid) == ended.end(); });
      if (ended.empty()) return;
      std::set<int> mine{stop_event_.get()};
      for (const auto& child : ended) mine.insert(child.handle.get());
      for (const auto& [pid, handle] : inherited_) mine.insert(handle.get());
      const auto held = pids_held_by_pidfds(mine);
      const auto now = Clock::now();
      for (const auto& child : ended) {
        if (held.contains(child.pid)) continue;
        if (const auto found = inherited_.find(child.pid); found != inherited_.end()) {
          // The inherited handle tells whether this is still the process found at start.
          const bool same = is_zombie_child(found->second);
          if (same) reap(found->second);
          inherited_.erase(found);
          if (same) continue;
        }
        const auto entry = read_stat(child.pid);
        if (!entry) continue;
        const auto [seen, added] = first_seen_ended_.try_emplace(child.pid, entry->start_time, now);
        if (!added && seen->second.first != entry->start_time) seen->second = {entry->start_time, now};
        if (entry->session != own_session || now - seen->second.second >= kOwnSessionGrace) {
          reap(child.handle);
          first_seen_ended_.erase(child.pid);
        }
      }
    });
  }

  // False once the thread is to stop.
  bool pause(std::chrono::milliseconds length) {
    pollfd watched{.fd = stop_event_.get(), .events = POLLIN, .revents = 0};
    if (::poll(&watched, 1, static_cast<int>(length.count())) < 0 && errno != EINTR) return false;
    return watched.revents == 0 && !stopping_;
  }

  // Each child's end wakes the thread: it only peeks at the ended child (WNOWAIT), so a child
  // another waiter owns stays that waiter's, and then reaps by pidfd what nobody waits for. While
  // no child has ended it sleeps in that peek and costs nothing.
  void run() {
    auto look_again = kFirstLookAgain;
    while (!stopping_) {
      reap_unwaited_children();
      if (stopping_) return;
      siginfo_t info{};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
        // An ended child is left to its owner, or waits out the grace: the peek would return at once.
        if (!pause(look_again)) return;
        look_again = std::min(look_again * 2, kLongestLookAgain);
        continue;
      }
      look_again = kFirstLookAgain;
      info = {};
      if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0 && errno == ECHILD && !pause(kChildlessPause)) return;
    }
  }

  std::string failure_;
  UniqueFd stop_event_;
  std::atomic<bool> stopping_ = false;
  // The children found at start, each by a pidfd taken then. Only the thread touches it after.
  std::map<int, UniqueFd> inherited_;
  // When each ended child in the program's session was first seen ended, with its start time
  // (which tells it from a later process given the same number). Only the thread touches it.
  std::map<int, std::pair<std::uint64_t, Clock::time_point>> first_seen_ended_;
  std::thread thread_;
};

}  // namespace

Result<void> reap_adopted_orphans() {
  // Which process is the subreaper of what is a fact of the whole process, as its children are:
  // one reaper for all of it, for as long as it runs.
  static AdoptedReaper reaper;
  if (!reaper.failure().empty()) return fail(AppError::pty(reaper.failure()));
  return {};
}

}  // namespace marplune::platform
