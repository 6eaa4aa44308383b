#include "platform/process_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>

namespace marplune::platform {
namespace {

// A tree that keeps forking faster than it can be stopped is still cut off after this many scans.
constexpr int kMaxScans = 64;
// The kernel keeps at most a quarter of the stack limit of arguments and environment together;
// 4 MiB covers the default 8 MiB stack, and a longer block is cut there (its mark, set by this
// program, is near its start only if the bee did not rewrite it, so nothing is lost that counts).
constexpr std::size_t kMaxEnvironmentBytes = std::size_t{4} << 20;

std::optional<int> parse_int(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// `each_line`, where given, is handed the line the entry was read from.
std::optional<ProcessEntry> read_entry(const std::string& pid_text, const StatLineReader* each_line = nullptr) {
  const std::string path = "/proc/" + pid_text + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t count = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (count <= 0) return std::nullopt;
  const std::string_view line(buffer, static_cast<std::size_t>(count));
  auto entry = parse_process_entry(line);
  if (entry && each_line != nullptr && *each_line) (*each_line)(*entry, line);
  return entry;
}

BeeMark read_mark(const std::string& pid_text) {
  const std::string path = "/proc/" + pid_text + "/environ";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[16384];
  ssize_t count;
  while (text.size() < kMaxEnvironmentBytes && (count = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return parse_bee_mark(text);
}

// Binds a handle to the process listed in the snapshot, or to nothing when that pid has since
// gone to another process: the entry read after binding must still be the listed member.
std::optional<StoppedTree::Member> bind_member(const ProcessEntry& listed) {
  // Called directly: this C library's header declares the wrapper without C linkage.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, listed.pid, 0));
  if (fd < 0) return std::nullopt;
  StoppedTree::Member handle(fd);
  const auto current = read_entry(std::to_string(listed.pid));
  if (!current || current->parent != listed.parent || current->session != listed.session ||
      current->start_time != listed.start_time) {
    return std::nullopt;
  }
  return handle;
}

}  // namespace

BeeMark parse_bee_mark(std::string_view environment) {
  BeeMark mark;
  while (!environment.empty()) {
    const auto end = environment.find('\0');
    const std::string_view entry = environment.substr(0, end);
    const auto equals = entry.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = entry.substr(0, equals);
      if (name == kInstanceVariable) mark.instance = entry.substr(equals + 1);
      else if (name == kBeeIdVariable) mark.bee_id = entry.substr(equals + 1);
    }
    if (end == std::string_view::npos) break;
    environment.remove_prefix(end + 1);
  }
  return mark;
}

std::optional<ProcessEntry> parse_process_entry(std::string_view text) {
  // "pid (comm) state ppid pgrp session ..."; comm may itself hold blanks and parentheses.
  ProcessEntry entry;
  std::string_view head = text;
  const auto pid = parse_int(head);
  const auto close = text.rfind(')');
  if (!pid || close == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(close + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  rest.remove_prefix(1);  // state letter
  const auto parent = parse_int(rest);
  const auto group = parse_int(rest);
  const auto session = parse_int(rest);
  if (!parent || !group || !session) return std::nullopt;
  // Fields 7 to 21 (terminal to interval timer) lie between the session and the start time.
  for (int field = 7; field <= 21; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto blank = rest.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(blank);
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::uint64_t start_time = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), start_time);
  if (error != std::errc() || end == rest.data()) return std::nullopt;
  entry.pid = *pid;
  entry.parent = *parent;
  entry.group = *group;
  entry.session = *session;
  entry.start_time = start_time;
  return entry;
}

ProcessSnapshot read_process_snapshot(const ProcessSnapshot& earlier, MarkScope scope,
                                      const StatLineReader& each_line) {
  std::unordered_map<int, const ProcessEntry*> known;
  known.reserve(earlier.size());
  for (const auto& entry : earlier) known.emplace(entry.pid, &entry);
  ProcessSnapshot snapshot;
  snapshot.reserve(earlier.size());
  const int self = ::getpid();
  struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, CloseDir> proc(::opendir("/proc"));
  if (!proc) return snapshot;
  while (const dirent* item = ::readdir(proc.get())) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    const std::string pid_text(item->d_name);
    auto entry = read_entry(pid_text, &each_line);
    if (!entry) continue;
    if (scope == MarkScope::every_process || entry->parent == self) {
      const auto seen = known.find(entry->pid);
      entry->mark = seen != known.end() && seen->second->start_time == entry->start_time ? seen->second->mark
                                                                                         : read_mark(pid_text);
    }
    snapshot.push_back(std::move(*entry));
  }
  return snapshot;
}

ProcessSnapshot read_process_snapshot(MarkScope scope) { return read_process_snapshot({}, scope, {}); }

std::optional<TreeRoot> read_tree_root(std::uint32_t pid) {
  if (pid <= 1) return std::nullopt;
  const auto entry = read_entry(std::to_string(pid));
  if (!entry) return std::nullopt;
  return TreeRoot{.pid = entry->pid, .start_time = entry->start_time, .mark = {}};
}

std::set<int> process_tree_members(const ProcessSnapshot& snapshot, const TreeRoot& root) {
  return ProcessTable(snapshot).tree_members(root);
}

ProcessTable::ProcessTable(const ProcessSnapshot& snapshot) {
  by_pid_.reserve(snapshot.size());
  for (const auto& entry : snapshot) {
    by_pid_.emplace(entry.pid, &entry);
    children_[entry.parent].push_back(entry.pid);
    sessions_[entry.session].push_back(entry.pid);
    if (!entry.mark.instance.empty()) marked_[{entry.mark.instance, entry.mark.bee_id}].push_back(entry.pid);
  }
}

const ProcessEntry* ProcessTable::find(int pid) const {
  const auto found = by_pid_.find(pid);
  return found == by_pid_.end() ? nullptr : found->second;
}

std::set<int> ProcessTable::tree_members(const TreeRoot& root) const {
  std::set<int> members;
  const ProcessEntry* holder = find(root.pid);  // whoever has the root's number now
  std::deque<int> pending;
  if (!root.mark.instance.empty()) {
    const auto add_marked = [&](const auto& entry) {
      pending.insert(pending.end(), entry.second.begin(), entry.second.end());
    };
    if (root.mark.bee_id.empty()) {
      for (auto it = marked_.lower_bound({root.mark.instance, ""});
           it != marked_.end() && it->first.first == root.mark.instance; ++it)
        add_marked(*it);
    } else if (const auto found = marked_.find({root.mark.instance, root.mark.bee_id}); found != marked_.end()) {
      add_marked(*found);
    }
  }
  const bool root_runs = holder && holder->start_time == root.start_time;
  if (root.pid > 1 && root_runs) pending.push_back(root.pid);
  if (root.pid > 1 && !holder) {
    // The root has gone; what did not leave its session still carries its number.
    if (auto found = sessions_.find(root.pid); found != sessions_.end())
      pending.insert(pending.end(), found->second.begin(), found->second.end());
  }
  while (!pending.empty()) {
    const int pid = pending.front();
    pending.pop_front();
    if (pid <= 1 || !members.insert(pid).second) continue;
    if (auto found = children_.find(pid); found != children_.end())
      pending.insert(pending.end(), found->second.begin(), found->second.end());
    // A session id is its leader's pid: the processes under it belong to the leader's tree.
    if (auto found = sessions_.find(pid); found != sessions_.end())
      pending.insert(pending.end(), found->second.begin(), found->second.end());
  }
  return members;
}

StoppedTree::Member::~Member() {
  if (fd_ >= 0) ::close(fd_);
}

void StoppedTree::Member::signal(int number) const { ::syscall(SYS_pidfd_send_signal, fd_, number, nullptr, 0); }

void StoppedTree::kill() {
  for (const auto& [pid, member] : members_) member.signal(SIGKILL);
  members_.clear();
}

StoppedTree stop_process_trees(std::span<const TreeRoot> roots, MarkScope scope) {
  StoppedTree stopped;
  const int self = ::getpid();
  for (int scan = 0; scan < kMaxScans; ++scan) {
    const ProcessSnapshot snapshot = read_process_snapshot(scope);
    const ProcessTable table(snapshot);
    bool found_new = false;
    for (const TreeRoot& root : roots) {
      for (const int member : table.tree_members(root)) {
        const ProcessEntry* listed = table.find(member);
        if (member == self || !listed || stopped.members_.contains(member)) continue;
        auto handle = bind_member(*listed);
        if (!handle) continue;
        handle->signal(SIGSTOP);
        stopped.members_.emplace(member, std::move(*handle));
        found_new = true;
      }
    }
    if (!found_new) break;
  }
  return stopped;
}

StoppedTree stop_process_tree(const TreeRoot& root, MarkScope scope) {
  return stop_process_trees(std::span(&root, 1), scope);
}

void kill_process_tree(std::uint32_t pid) {
  if (const auto root = read_tree_root(pid)) stop_process_tree(*root).kill();
}

}  // namespace marplune::platform
