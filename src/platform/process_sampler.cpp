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

void ProcessSampler::refresh_trees(const std::vector<SampleTarget>& targets) {
  std::unordered_map<std::uint32_t, Entry> refreshed;
  const auto now = clock_.now();
  const bool any_tree =
      std::ranges::any_of(targets, [](const SampleTarget& target) { return target.tree && !target.cgroup; });
  const ProcessSnapshot snapshot = any_tree ? source_->snapshot() : ProcessSnapshot{};
  const ProcessTable table(snapshot);
  for (const auto& target : targets) {
    // A tree's root was read with the table a moment ago.
    const auto root = target.tree && !target.cgroup ? source_->read_listed(target.pid) : source_->read(target.pid);
    if (!root) continue;
    Entry entry{.root_start_ticks = root->start_ticks,
                .taken = now,
                .sample = {},
                .group_cpu_microseconds = std::nullopt,
                .group_memory = GroupMemory::figure,
                .members = {}};
    const auto found = entries_.find(target.pid);
    // A different start time is a new process that reuses the pid: it starts from nothing.
    const Entry* previous =
        found != entries_.end() && found->second.root_start_ticks == root->start_ticks ? &found->second : nullptr;
    double seconds_used = 0;
    const auto group =
        target.cgroup ? source_->read_group(*target.cgroup, previous ? previous->group_memory : GroupMemory::figure)
                      : std::nullopt;
    if (group) {
      entry.group_cpu_microseconds = group->cpu_microseconds;
      if (group->memory_bytes) {
        entry.sample.memory_bytes = *group->memory_bytes;
      } else {
        entry.group_memory = GroupMemory::members;
        for (const std::uint32_t member : group->members) {
          // The root was read a moment ago.
          const auto reading = member == target.pid ? root : source_->read(member);
          if (reading) entry.sample.memory_bytes += reading->resident_bytes;
        }
      }
      if (previous && previous->group_cpu_microseconds) {
        const auto earlier = std::min(group->cpu_microseconds, *previous->group_cpu_microseconds);
        seconds_used = static_cast<double>(group->cpu_microseconds - earlier) / 1e6;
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
