#include "platform/process_sampler.hpp"

#include <algorithm>
#include <set>

#include "common/decimal_number.hpp"

namespace marplune::platform {
namespace {

// The blank-separated fields of `text`, at most `count` of them.
std::vector<std::string_view> fields(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  std::size_t position = 0;
  while (out.size() < count) {
    position = text.find_first_not_of(" \n", position);
    if (position == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(" \n", position), text.size());
    out.push_back(text.substr(position, end - position));
    position = end;
  }
  return out;
}

// Fields after the command name, counted from the state (field 3 of the line).
constexpr std::size_t kUtime = 14 - 3;
constexpr std::size_t kStime = 15 - 3;
constexpr std::size_t kChildrenUtime = 16 - 3;
constexpr std::size_t kChildrenStime = 17 - 3;
constexpr std::size_t kStartTime = 22 - 3;
constexpr std::size_t kResidentPages = 24 - 3;

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view line) {
  const auto name_end = line.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  const auto after_name = fields(line.substr(name_end + 1), kStartTime + 1);
  if (after_name.size() <= kStartTime) return std::nullopt;
  const auto user = parse_decimal(after_name[kUtime]);
  const auto system = parse_decimal(after_name[kStime]);
  const auto children_user = parse_decimal(after_name[kChildrenUtime]);
  const auto children_system = parse_decimal(after_name[kChildrenStime]);
  const auto start = parse_decimal(after_name[kStartTime]);
  if (!user || !system || !children_user || !children_system || !start) return std::nullopt;
  return ProcStat{
      .cpu_ticks = *user + *system, .start_ticks = *start, .ended_children_ticks = *children_user + *children_system};
}

std::optional<std::uint64_t> parse_proc_stat_resident_pages(std::string_view line) {
  const auto name_end = line.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  const auto after_name = fields(line.substr(name_end + 1), kResidentPages + 1);
  if (after_name.size() <= kResidentPages) return std::nullopt;
  return parse_decimal(after_name[kResidentPages]);
}

std::optional<ProcReading> parse_proc_reading(std::string_view line, std::uint64_t page_size) {
  const auto stat = parse_proc_stat(line);
  const auto pages = parse_proc_stat_resident_pages(line);
  if (!stat || !pages) return std::nullopt;
  return ProcReading{.cpu_ticks = stat->cpu_ticks,
                     .start_ticks = stat->start_ticks,
                     .resident_bytes = *pages * page_size,
                     .ended_children_ticks = stat->ended_children_ticks};
}

std::optional<std::uint64_t> parse_cpu_stat_usage(std::string_view text) {
  constexpr std::string_view kKey = "usage_usec ";
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.starts_with(kKey)) return parse_decimal(line.substr(kKey.size()));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

ProcessSampler::ProcessSampler(std::unique_ptr<ProcSource> source, const Clock& clock)
    : source_(std::move(source)), clock_(clock) {}

void ProcessSampler::refresh(const std::vector<std::uint32_t>& pids) {
  std::vector<SampleTarget> targets;
  targets.reserve(pids.size());
  for (const std::uint32_t pid : pids) targets.push_back({.pid = pid, .tree = std::nullopt, .cgroup = std::nullopt});
  refresh_trees(targets);
}

std::map<ProcessSampler::MemberKey, std::uint64_t> ProcessSampler::time_passed_on(const Entry& previous,
                                                                                  const Entry& entry) {
  std::unordered_map<std::uint32_t, MemberKey> previous_by_pid;
  for (const auto& [key, time] : previous.members) previous_by_pid.emplace(key.first, key);
  std::map<MemberKey, std::uint64_t> passed_on;
  for (const auto& [key, then] : previous.members) {
    if (entry.members.contains(key)) continue;
    // A parent that ended too passed this member's time on with its own, to the member that
    // waited for it: the nearest of its ancestors that is still here.
    std::uint32_t parent = then.parent;
    for (std::size_t hops = 0; hops < previous.members.size(); ++hops) {
      const auto up = previous_by_pid.find(parent);
      if (up == previous_by_pid.end()) break;  // waited for outside the tree: its time is not seen again
      if (entry.members.contains(up->second)) {
        passed_on[up->second] += then.own_ticks + then.ended_children_ticks;
        break;
      }
      parent = previous.members.at(up->second).parent;
    }
  }
  return passed_on;
}

double ProcessSampler::sample_members(const SampleTarget& target, const ProcReading& root, const ProcessTable& table,
                                      const Entry* previous, Entry& entry) const {
  std::set<int> members = target.tree ? table.tree_members(*target.tree) : std::set<int>{};
  members.insert(static_cast<int>(target.pid));
  for (const int member : members) {
    // The root was read a moment ago: reading it again would only double the pass's reads.
    const auto reading = static_cast<std::uint32_t>(member) == target.pid
                             ? std::optional<ProcReading>(root)
                             : source_->read_listed(static_cast<std::uint32_t>(member));
    if (!reading) continue;
    const ProcessEntry* listed = table.find(member);
    entry.members.emplace(MemberKey{static_cast<std::uint32_t>(member), reading->start_ticks},
                          MemberTime{.own_ticks = reading->cpu_ticks,
                                     // A process alone is sampled without its children.
                                     .ended_children_ticks = target.tree ? reading->ended_children_ticks : 0,
                                     .parent = listed == nullptr ? 0u : static_cast<std::uint32_t>(listed->parent)});
    entry.sample.memory_bytes += reading->resident_bytes;
  }
  if (!previous) return 0;

  // A member that ends moves all of its time, counted up to the previous sample, into the figure
  // for ended children of the member that waits for it: that much of the figure's growth is not
  // new. What has not shown there yet (the member had not waited when it was read) the next sample
  // expects; after that it is let go, so a child whose time never arrives (its parent ignores
  // SIGCHLD, and the kernel drops it) holds back that parent's later figures for one sample at most.
  const auto passed_on = time_passed_on(*previous, entry);
  std::uint64_t used_ticks = 0;
  for (auto& [key, now] : entry.members) {
    // A member new since the previous sample started after it (or has just been found): all of
    // its time is the window's. Figures never go down: one that does (never on Linux) adds nothing.
    const auto before = previous->members.find(key);
    const MemberTime earlier = before == previous->members.end() ? MemberTime{} : before->second;
    used_ticks += now.own_ticks - std::min(now.own_ticks, earlier.own_ticks);
    const std::uint64_t grown =
        now.ended_children_ticks - std::min(now.ended_children_ticks, earlier.ended_children_ticks);
    const std::uint64_t beyond_awaited = grown - std::min(grown, earlier.awaited_ticks);
    const auto passed = passed_on.find(key);
    const std::uint64_t counted_before = passed == passed_on.end() ? 0 : passed->second;
    const std::uint64_t shown_now = std::min(beyond_awaited, counted_before);
    used_ticks += beyond_awaited - shown_now;
    now.awaited_ticks = counted_before - shown_now;
  }
  return static_cast<double>(used_ticks) / static_cast<double>(source_->ticks_per_second());
}

namespace {

// Compared as text: a pass compares a thousand of them, and paths compare part by part.
bool same_folder(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
  return a.has_value() == b.has_value() && (!a || a->native() == b->native());
}

std::string_view parent_folder(const std::filesystem::path& folder) {
  const std::string_view text = folder.native();
  const auto slash = text.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
}

}  // namespace

std::set<std::string_view> ProcessSampler::idle_parents(const std::vector<SampleTarget>& targets) {
  std::set<std::string_view> parents;
  for (const auto& target : targets) {
    if (target.cgroup) parents.insert(parent_folder(*target.cgroup));
  }
  std::map<std::string, std::uint64_t, std::less<>> usage_now;
  std::set<std::string_view> idle;
  for (const std::string_view parent : parents) {
    if (parent.empty()) continue;
    const auto usage = source_->read_group_usage(std::filesystem::path(parent));
    if (!usage) continue;
    const auto before = parent_usage_.find(parent);
    if (before != parent_usage_.end() && before->second == *usage) idle.insert(parent);
    usage_now.emplace(parent, *usage);
  }
  parent_usage_ = std::move(usage_now);
  return idle;
}

ProcessSampler::Entry* ProcessSampler::unchanged_group(const SampleTarget& target,
                                                       const std::set<std::string_view>& idle,
                                                       std::optional<std::uint64_t>& usage) {
  const auto found = entries_.find(target.pid);
  Entry* previous = found == entries_.end() ? nullptr : &found->second;
  const bool may_keep =
      previous != nullptr && same_folder(previous->group, target.cgroup) && previous->group_cpu_microseconds;
  if (may_keep && idle.contains(parent_folder(*target.cgroup))) return previous;
  usage = source_->read_group_usage(*target.cgroup);
  return may_keep && usage == previous->group_cpu_microseconds ? previous : nullptr;
}

std::uint64_t ProcessSampler::resident_memory_of(const std::vector<std::uint32_t>& members,
                                                 const ProcReading* root_reading, std::uint32_t root) const {
  std::uint64_t bytes = 0;
  for (const std::uint32_t member : members) {
    const auto reading =
        member == root && root_reading != nullptr ? std::optional(*root_reading) : source_->read(member);
    if (reading) bytes += reading->resident_bytes;
  }
  return bytes;
}

std::optional<std::uint64_t> ProcessSampler::idle_group_memory(const std::filesystem::path& folder,
                                                               const Entry& entry) const {
  if (entry.group_memory == GroupMemory::figure)
    return source_->read_group_memory(folder, GroupMemory::figure).memory_bytes;
  // Its members are those of the last full read: joining or leaving a group takes processor time.
  return resident_memory_of(entry.group_members, nullptr, 0);
}

void ProcessSampler::refresh_trees(const std::vector<SampleTarget>& targets) {
  ++refreshes_;
  std::unordered_map<std::uint32_t, Entry> refreshed;
  const auto now = clock_.now();
  const bool any_tree =
      std::ranges::any_of(targets, [](const SampleTarget& target) { return target.tree && !target.cgroup; });
  const ProcessSnapshot snapshot = any_tree ? source_->snapshot() : ProcessSnapshot{};
  const ProcessTable table(snapshot);
  // Read before any group below them, so that an unchanged total means nothing ran since the
  // previous refresh read those groups.
  const auto idle = idle_parents(targets);
  for (const auto& target : targets) {
    std::optional<std::uint64_t> group_usage;
    if (target.cgroup) {
      if (Entry* unchanged = unchanged_group(target, idle, group_usage)) {
        // The previous entries are dropped at the end of the refresh.
        Entry kept = std::move(*unchanged);
        kept.taken = now;
        kept.sample.cpu_percent = 0;
        if ((refreshes_ + target.pid) % kIdleMemoryReadEvery == 0) {
          if (const auto memory = idle_group_memory(*target.cgroup, kept)) kept.sample.memory_bytes = *memory;
        }
        refreshed.insert_or_assign(target.pid, std::move(kept));
        continue;
      }
    }
    // A tree's root was read with the table a moment ago.
    const auto root = target.tree && !target.cgroup ? source_->read_listed(target.pid) : source_->read(target.pid);
    if (!root) continue;
    Entry entry{.root_start_ticks = root->start_ticks,
                .taken = now,
                .sample = {},
                .group = std::nullopt,
                .group_cpu_microseconds = std::nullopt,
                .group_memory = GroupMemory::figure,
                .group_members = {},
                .members = {}};
    const auto found = entries_.find(target.pid);
    // A different start time is a new process that reuses the pid: it starts from nothing.
    const Entry* previous = found != entries_.end() && found->second.root_start_ticks == root->start_ticks &&
                                    same_folder(found->second.group, group_usage ? target.cgroup : std::nullopt)
                                ? &found->second
                                : nullptr;
    double seconds_used = 0;
    if (group_usage) {
      entry.group = target.cgroup;
      entry.group_cpu_microseconds = *group_usage;
      const auto memory =
          source_->read_group_memory(*target.cgroup, previous ? previous->group_memory : GroupMemory::figure);
      if (memory.memory_bytes) {
        entry.sample.memory_bytes = *memory.memory_bytes;
      } else {
        entry.group_memory = GroupMemory::members;
        entry.group_members = memory.members;
        entry.sample.memory_bytes = resident_memory_of(memory.members, &*root, target.pid);
      }
      if (previous && previous->group_cpu_microseconds) {
        const auto earlier = std::min(*group_usage, *previous->group_cpu_microseconds);
        seconds_used = static_cast<double>(*group_usage - earlier) / 1e6;
      }
    } else {
      seconds_used = sample_members(target, *root, table, previous, entry);
    }
    if (previous) {
      const std::chrono::duration<double> elapsed = now - previous->taken;
      if (elapsed.count() > 0) entry.sample.cpu_percent = static_cast<float>(100.0 * seconds_used / elapsed.count());
    }
    refreshed.insert_or_assign(target.pid, std::move(entry));
  }
  entries_ = std::move(refreshed);
}

std::optional<ProcessSample> ProcessSampler::lookup(std::uint32_t pid) const {
  const auto found = entries_.find(pid);
  if (found == entries_.end()) return std::nullopt;
  return found->second.sample;
}

}  // namespace marplune::platform
