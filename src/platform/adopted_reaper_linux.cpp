#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <thread>
#include <vector>

#include "common/named_thread.hpp"
#include "common/unique_fd.hpp"
#include "platform/adopted_reaper.hpp"
#include "platform/own_children.hpp"
#include "platform/process_tree.hpp"

namespace marplune::platform {
namespace {

// How often the children are listed for newly adopted ones. A known adopted child is reaped the
// moment it ends (its pidfd wakes the thread); one adopted and ended within a pause waits for the
// next listing, as a zombie, at most this long.
constexpr int kListingPauseMs = 250;

std::optional<ProcessEntry> read_stat(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buffer[1024];
  const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
  if (count <= 0) return std::nullopt;
  return parse_process_entry(std::string_view(buffer, static_cast<std::size_t>(count)));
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
// thread for as long as the program runs; so only that thread's "children" file can list a newly
// adopted process. The other threads' files list only children that code of this program (or a
// library in it) started, and reading all of them every pause cost more than the rest of the idle
// program together once a hundred bees each had their threads. A kernel built without those files
// is answered from the whole process table.
std::vector<int> children_of_this_program() {
  std::vector<int> pids;
  const int self = ::getpid();
  const std::string path = "/proc/self/task/" + std::to_string(self) + "/children";
  if (UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); fd) {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
    add_pids(text, pids);
    return pids;
  }
  for (const auto& entry : read_process_snapshot()) {
    if (entry.parent == self) pids.push_back(entry.pid);
  }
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
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(stop_event_.get(), &one, sizeof one);
    thread_.join();
  }

  const std::string& failure() const { return failure_; }

 private:
  // Adopted: a child of ours that no code of ours started, and outside this program's own session.
  // Every process of a bee lives in sessions of the bee's, so the session test only keeps away
  // the children that libraries in this process start and wait for themselves (the web engine's
  // helper processes), which stay in the program's session.
  void find_adopted() {
    const int self = ::getpid();
    const int own_session = ::getsid(0);
    with_own_children([&](const std::function<bool(pid_t)>& is_own) {
      const auto children = children_of_this_program();
      std::erase_if(left_alone_,
                    [&](const auto& child) { return std::ranges::find(children, child.first) == children.end(); });
      for (const int pid : children) {
        if (adopted_.contains(pid) || is_own(pid) || still_left_alone(pid)) continue;
        UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (!handle) continue;
        const auto entry = read_stat(pid);
        if (!entry || entry->parent != self) continue;
        // Still there after the read: the number was not passed on meanwhile, so the figures read
        // were this process's own.
        if (!alive(handle)) continue;
        if (entry->session == own_session) {
          left_alone_.emplace(pid, std::move(handle));
          continue;
        }
        adopted_.emplace(pid, std::move(handle));
      }
    });
  }

  static bool alive(const UniqueFd& handle) {
    return ::syscall(SYS_pidfd_send_signal, handle.get(), 0, nullptr, 0) == 0;
  }

  // A child in the program's own session was started by a library for itself (the web engine's
  // processes), and stays that library's for as long as it lives: opening and reading it again
  // every pause was most of what the reaper cost at rest. Once it has ended its number may come
  // back as somebody else's, so it is looked at afresh; once it is no longer listed, its owner
  // has reaped it and it is forgotten.
  bool still_left_alone(int pid) {
    const auto found = left_alone_.find(pid);
    if (found == left_alone_.end()) return false;
    if (alive(found->second)) return true;
    left_alone_.erase(found);
    return false;
  }

  void reap_ended() {
    for (auto it = adopted_.begin(); it != adopted_.end();) {
      siginfo_t info{};
      const int result =
          ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(it->second.get()), &info, WEXITED | WNOHANG);
      const bool gone = (result == 0 && info.si_pid != 0) || (result != 0 && errno == ECHILD);
      it = gone ? adopted_.erase(it) : std::next(it);
    }
  }

  void run() {
    while (true) {
      find_adopted();
      reap_ended();
      std::vector<pollfd> watched{{stop_event_.get(), POLLIN, 0}};
      for (const auto& [pid, handle] : adopted_) watched.push_back({handle.get(), POLLIN, 0});
      if (::poll(watched.data(), watched.size(), kListingPauseMs) < 0 && errno != EINTR) return;
      if (watched[0].revents != 0) return;
    }
  }

  std::string failure_;
  UniqueFd stop_event_;
  // The adopted children seen so far, each by a pidfd that turns readable when it ends. Only the
  // thread touches it.
  std::map<int, UniqueFd> adopted_;
  // The children that libraries of the program started (its own session's), each by a pidfd that
  // tells whether it still lives. Only the thread touches it.
  std::map<int, UniqueFd> left_alone_;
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
