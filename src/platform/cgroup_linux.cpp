#include "platform/cgroup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <limits>
#include <set>
#include <vector>

#include "common/decimal_number.hpp"
#include "platform/instance_record.hpp"
#include "platform/process_tree.hpp"

namespace marplune::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgramGroupPrefix = "marplune-";
constexpr std::string_view kBeeGroupPrefix = "bee-";
// A member in uninterruptible sleep (a hung network filesystem) dies only once its call returns; a
// kill gives up waiting after this, and the group is left for a later start to remove.
constexpr std::chrono::seconds kEmptyWait{10};
// Signal rounds for a group that keeps gaining members while it is emptied without "cgroup.kill".
constexpr int kMaxSignalRounds = 64;

std::string read_text(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
    if (count > 0) text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

std::optional<std::string> read_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return read_text(fd.get());
}

std::optional<std::string> read_file_at(int directory, const char* name) {
  UniqueFd fd(::openat(directory, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  return read_text(fd.get());
}

bool write_file_at(int directory, const char* name, std::string_view text) {
  UniqueFd fd(::openat(directory, name, O_WRONLY | O_CLOEXEC));
  return fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Undoes mountinfo's octal escapes ("\040" for a blank) in one field.
std::string unescape_field(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
                       field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7';
    if (!octal) {
      text.push_back(field[i]);
      continue;
    }
    text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
    i += 3;
  }
  return text;
}

std::vector<std::string_view> split_blanks(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find(' ');
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return fields;
}

std::string child_group(std::string_view parent, std::string_view name) {
  std::string group(parent);
  if (group.empty() || group.back() != '/') group.push_back('/');
  return group.append(name);
}

std::vector<int> listed_members(int directory) {
  std::vector<int> pids;
  const std::string text = read_file_at(directory, "cgroup.procs").value_or("");
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    if (const auto pid = parse_decimal(rest.substr(0, end)); pid && *pid > 1) pids.push_back(static_cast<int>(*pid));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return pids;
}

bool is_member(int pid, const std::string& group) {
  const auto text = read_file("/proc/" + std::to_string(pid) + "/cgroup");
  return text && cgroup2_group_of(*text) == group;
}

// Waits until "cgroup.events" says no live process is left; the kernel wakes a poll for its
// priority event whenever that file changes.
bool wait_until_empty(int directory, std::chrono::steady_clock::time_point deadline) {
  UniqueFd events(::openat(directory, "cgroup.events", O_RDONLY | O_CLOEXEC));
  if (!events) return false;
  while (true) {
    ::lseek(events.get(), 0, SEEK_SET);
    if (read_text(events.get()).find("populated 0") != std::string::npos) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{.fd = events.get(), .events = POLLPRI, .revents = 0};
    if (::poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
}

// Each pid is bound to a pidfd and then checked to be in the group still, so a number that has
// gone to some other process meanwhile is never signalled. Freezing first stops the members from
// forking while the list is worked through.
void kill_members_by_signals(int directory, const std::string& group) {
  write_file_at(directory, "cgroup.freeze", "1");
  const auto deadline = std::chrono::steady_clock::now() + kEmptyWait;
  for (int round = 0; round < kMaxSignalRounds; ++round) {
    const auto pids = listed_members(directory);
    if (pids.empty()) return;
    for (const int pid : pids) {
      UniqueFd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
      if (!handle || !is_member(pid, group)) continue;
      ::syscall(SYS_pidfd_send_signal, handle.get(), SIGKILL, nullptr, 0);
    }
    const auto round_deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    if (wait_until_empty(directory, round_deadline)) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

void kill_members(int directory, const std::string& group) {
  if (write_file_at(directory, "cgroup.kill", "1")) {
    wait_until_empty(directory, std::chrono::steady_clock::now() + kEmptyWait);
  } else {
    kill_members_by_signals(directory, group);
  }
}

std::vector<std::string> subfolders(int directory) {
  std::vector<std::string> names;
  const int copy = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (item->d_type == DT_DIR && name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

// Removes group `name` under `parent` with the groups below it, deepest first; a group that still
// holds a process stays, and so does every group above it.
bool remove_if_empty(int parent, const std::string& name) {
  UniqueFd directory(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) return false;
  bool empty = true;
  for (const auto& below : subfolders(directory.get())) empty = remove_if_empty(directory.get(), below) && empty;
  return empty && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

struct GroupMaker {
  std::uint64_t pid = 0;
  std::uint64_t start_time = 0;
};

// "marplune-<pid>-<start time>-<tag>": the process that made it.
std::optional<GroupMaker> group_maker(std::string_view name) {
  if (!name.starts_with(kProgramGroupPrefix)) return std::nullopt;
  name.remove_prefix(kProgramGroupPrefix.size());
  std::vector<std::string_view> parts;
  while (true) {
    const auto dash = name.find('-');
    parts.push_back(name.substr(0, dash));
    if (dash == std::string_view::npos) break;
    name.remove_prefix(dash + 1);
  }
  if (parts.size() != 3 || parts[2].empty()) return std::nullopt;
  const auto pid = parse_decimal(parts[0]);
  const auto start_time = parse_decimal(parts[1]);
  if (!pid || !start_time) return std::nullopt;
  return GroupMaker{.pid = *pid, .start_time = *start_time};
}

// True while the instance that made a group runs. Every instance holds a lock on its own group's
// folder, which the kernel drops however the instance ends (and a restart, which execs the
// program again, ends it too). One made before groups were locked is told by its maker, which
// still runs under the same number and start time, unless the maker is this very process, whose
// own group is locked.
bool maker_runs(int group_folder, const GroupMaker& maker) {
  if (::flock(group_folder, LOCK_EX | LOCK_NB) != 0) return true;
  if (maker.pid == static_cast<std::uint64_t>(::getpid()) || maker.pid > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const auto running = read_tree_root(static_cast<std::uint32_t>(maker.pid));
  return running && running->start_time == maker.start_time;
}

// True when this kernel can start a child inside a given group (Linux 5.7 and later). The probe
// names a descriptor that is never open (the highest one a descriptor may have), so a kernel that
// knows the flag refuses it with EBADF before any process is made; older ones answer ENOSYS or
// EINVAL.
bool kernel_starts_children_in_groups() {
  clone_args args{};
  args.flags = CLONE_INTO_CGROUP;
  args.exit_signal = SIGCHLD;
  args.cgroup = static_cast<std::uint64_t>(INT_MAX);
  const long result = ::syscall(SYS_clone3, &args, sizeof args);
  if (result == 0) ::_exit(0);
  return result < 0 && errno == EBADF;
}

// The pid and start time only help a person reading the folder; the tag names the instance.
std::string program_group_name(std::string_view instance_tag) {
  const auto self = read_tree_root(static_cast<std::uint32_t>(::getpid()));
  const std::string tag = instance_tag.empty() ? fresh_instance_tag() : std::string(instance_tag);
  return std::string(kProgramGroupPrefix) + std::to_string(::getpid()) + "-" +
         std::to_string(self ? self->start_time : 0) + "-" + tag;
}

struct DelegatedParent {
  fs::path folder;
  std::string group;
};

// This process's own group, where it is delegated to us.
std::optional<DelegatedParent> delegated_parent(const BeeCgroups::Sources& sources) {
  const auto own = read_file(sources.own_cgroup);
  const auto mountinfo = read_file(sources.mountinfo);
  if (!own || !mountinfo) return std::nullopt;
  const auto group = cgroup2_group_of(*own);
  if (!group) return std::nullopt;
  const auto folder = cgroup2_folder(*mountinfo, *group);
  // Delegation is what makes the group and the file that moves processes into it ours to write.
  if (!folder || ::access(folder->c_str(), W_OK) != 0 || ::access((*folder / "cgroup.procs").c_str(), W_OK) != 0) {
    return std::nullopt;
  }
  return DelegatedParent{.folder = *folder, .group = *group};
}

}  // namespace

std::optional<std::string> cgroup2_group_of(std::string_view proc_cgroup) {
  while (!proc_cgroup.empty()) {
    const auto end = proc_cgroup.find('\n');
    const std::string_view line = proc_cgroup.substr(0, end);
    if (line.starts_with("0::/")) return std::string(line.substr(3));
    if (end == std::string_view::npos) break;
    proc_cgroup.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<fs::path> cgroup2_folder(std::string_view mountinfo, std::string_view group) {
  while (!mountinfo.empty()) {
    const auto end = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, end);
    mountinfo.remove_prefix(end == std::string_view::npos ? mountinfo.size() : end + 1);
    // "id parent major:minor root mount-point options [optional fields] - type source options"
    const auto separator = line.find(" - ");
    if (separator == std::string_view::npos) continue;
    const auto head = split_blanks(line.substr(0, separator));
    const auto tail = split_blanks(line.substr(separator + 3));
    if (head.size() < 5 || tail.empty() || tail[0] != "cgroup2") continue;
    const std::string root = unescape_field(head[3]);
    const std::string mount_point = unescape_field(head[4]);
    std::string_view relative = group;
    if (root != "/") {
      if (!relative.starts_with(root) || (relative.size() > root.size() && relative[root.size()] != '/')) continue;
      relative.remove_prefix(root.size());
    }
    while (relative.starts_with('/')) relative.remove_prefix(1);
    return relative.empty() ? fs::path(mount_point) : fs::path(mount_point) / relative;
  }
  return std::nullopt;
}

// ---- BeeCgroup ----

BeeCgroup::BeeCgroup(std::shared_ptr<const BeeCgroups> home, std::string name, UniqueFd directory)
    : home_(std::move(home)),
      name_(std::move(name)),
      folder_(home_->folder() / name_),
      directory_(std::move(directory)) {}

BeeCgroup::~BeeCgroup() {
  kill();
  ::rmdir(folder_.c_str());
}

bool BeeCgroup::holds(std::uint32_t pid) const {
  return is_member(static_cast<int>(pid), child_group(home_->group(), name_));
}

void BeeCgroup::kill() { kill_members(directory_.get(), child_group(home_->group(), name_)); }

void BeeCgroup::kill_by_signals() { kill_members_by_signals(directory_.get(), child_group(home_->group(), name_)); }

// ---- BeeCgroups ----

std::shared_ptr<BeeCgroups> BeeCgroups::open_delegated(const Sources& sources, std::string_view instance_tag) {
  const auto delegated = delegated_parent(sources);
  if (!delegated || !kernel_starts_children_in_groups()) return nullptr;
  const auto& folder = delegated->folder;
  const auto& group = delegated->group;
  UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return nullptr;

  const std::string name = program_group_name(instance_tag);
  if (::mkdirat(parent.get(), name.c_str(), 0755) != 0) return nullptr;
  UniqueFd directory(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that is no cgroup has no "cgroup.procs" of its own.
  if (!directory || ::faccessat(directory.get(), "cgroup.procs", W_OK, 0) != 0) {
    ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
    return nullptr;
  }
  // Held for as long as this process runs: a later start, whatever its data folder, takes a group
  // whose lock it can take for one whose instance has ended (see remove_ended_groups).
  ::flock(directory.get(), LOCK_EX | LOCK_NB);
  return std::shared_ptr<BeeCgroups>(new BeeCgroups(folder / name, child_group(group, name), std::move(directory)));
}

void BeeCgroups::remove_ended_groups(const Sources& sources) {
  const auto delegated = delegated_parent(sources);
  if (!delegated) return;
  UniqueFd parent(::open(delegated->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return;
  for (const auto& name : subfolders(parent.get())) {
    const auto maker = group_maker(name);
    if (!maker) continue;
    // The lock maker_runs takes is held while the group is removed: two starts never remove one at once.
    UniqueFd group(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!group || maker_runs(group.get(), *maker)) continue;
    remove_if_empty(parent.get(), name);
  }
}

BeeCgroups::~BeeCgroups() { ::rmdir(folder_.c_str()); }

Result<std::unique_ptr<BeeCgroup>> BeeCgroups::make_bee_group(std::uint64_t serial) {
  const std::string name = std::string(kBeeGroupPrefix) + std::to_string(serial);
  if (::mkdirat(directory_.get(), name.c_str(), 0755) != 0) {
    return fail(AppError::pty("Failed to make the bee's cgroup: " +
                              describe_os_error(std::error_code(errno, std::system_category()))));
  }
  UniqueFd directory(::openat(directory_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory) {
    const auto error = std::error_code(errno, std::system_category());
    ::unlinkat(directory_.get(), name.c_str(), AT_REMOVEDIR);
    return fail(AppError::pty("Failed to open the bee's cgroup: " + describe_os_error(error)));
  }
  return std::make_unique<BeeCgroup>(shared_from_this(), name, std::move(directory));
}

}  // namespace marplune::platform
