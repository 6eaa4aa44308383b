#include "platform/ended_instance_cleanup.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_map>

#include "common/unique_fd.hpp"

namespace marplune::platform {
namespace {

// A session that keeps forking faster than it can be stopped is still cut off after this many scans.
constexpr int kMaxLeftoverScans = 64;
// How long the clean-up waits for the killed processes to be gone before it removes the groups
// they were in: a process in uninterruptible sleep dies only once its call returns, and its
// group is then left for a later start.
constexpr std::chrono::seconds kLeftoverExitWait{5};

// Stops each leftover (bound by a pidfd, checked to be the listed process still), re-scanning
// until no new one appears, so none can fork a child that escapes the kill.
std::map<int, UniqueFd> stop_leftovers(const std::vector<RecordedRoot>& roots) {
  std::map<int, UniqueFd> stopped;
  const int self = ::getpid();
  for (int scan = 0; scan < kMaxLeftoverScans; ++scan) {
    const ProcessSnapshot snapshot = read_process_snapshot();
    bool found_new = false;
    for (const int pid : ended_instance_leftovers(snapshot, roots, self)) {
      if (stopped.contains(pid)) continue;
      const auto listed = std::ranges::find(snapshot, pid, &ProcessEntry::pid);
      UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
      const auto now = read_tree_root(static_cast<std::uint32_t>(pid));
      if (!handle || !now || now->start_time != listed->start_time) continue;
      ::syscall(SYS_pidfd_send_signal, handle.get(), SIGSTOP, nullptr, 0);
      stopped.emplace(pid, std::move(handle));
      found_new = true;
    }
    if (!found_new) break;
  }
  return stopped;
}

// A pidfd turns readable once its process has ended, child of ours or not.
void wait_until_gone(const std::map<int, UniqueFd>& killed) {
  std::vector<pollfd> watched;
  for (const auto& [pid, handle] : killed) watched.push_back({.fd = handle.get(), .events = POLLIN, .revents = 0});
  const auto deadline = std::chrono::steady_clock::now() + kLeftoverExitWait;
  while (!watched.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) return;
    std::erase_if(watched, [](const pollfd& one) { return one.revents != 0; });
  }
}

}  // namespace

std::set<int> ended_instance_leftovers(const ProcessSnapshot& snapshot, const std::vector<RecordedRoot>& roots,
                                       int self) {
  std::unordered_map<int, const ProcessEntry*> by_pid;
  for (const auto& entry : snapshot) by_pid.emplace(entry.pid, &entry);
  std::set<int> spared{0, 1};
  int own_session = -1;
  int own_group = -1;
  if (const auto found = by_pid.find(self); found != by_pid.end()) {
    own_session = found->second->session;
    own_group = found->second->group;
  }
  for (auto at = by_pid.find(self); at != by_pid.end() && spared.insert(at->first).second;
       at = by_pid.find(at->second->parent)) {
  }
  spared.insert(self);
  std::set<int> sessions;
  for (const auto& root : roots) {
    const auto holder = by_pid.find(root.pid);
    if (holder == by_pid.end() || holder->second->start_time == root.start_time) sessions.insert(root.pid);
  }
  std::set<int> leftovers;
  for (const auto& entry : snapshot) {
    if (!sessions.contains(entry.session) || spared.contains(entry.pid)) continue;
    if (entry.session == own_session || entry.group == own_group) continue;
    leftovers.insert(entry.pid);
  }
  return leftovers;
}

void clean_up_ended_instances(const InstanceRecord& record, const BeeCgroups::Sources& cgroups) {
  record.clean_ended([](std::string_view, const std::vector<RecordedRoot>& roots) {
    if (roots.empty()) return;
    const auto stopped = stop_leftovers(roots);
    for (const auto& [pid, handle] : stopped) ::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0);
    wait_until_gone(stopped);
  });
  BeeCgroups::remove_ended_groups(cgroups);
}

}  // namespace marplune::platform
