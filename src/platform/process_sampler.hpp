// CPU use and resident memory of chosen processes, or of whole trees, sampled on request. CPU use
// is the processor time used since the previous sample, in percent of one core (so above 100 on
// several cores); the first sample has nothing to compare with and reads 0. A root is told apart
// from a later process that got the same pid by its start time. A tree's figures are those of its
// cgroup where it has one, else the sums over the members the process-tree rules find, whose CPU
// also counts the children they have waited for: a child that starts and ends between two samples
// is never seen itself, but its time shows in its parent's figure for ended children.
//
// A group none of whose members has run since the previous sample has the same members and the
// same memory, so its figures are kept without reading more than its processor total; and where
// the groups share a parent folder, the parent's total, which holds all of theirs, tells at once
// whether any of them ran. Only the kernel's reclaim shrinks an idle group's memory: an idle
// group's memory is still read every `kIdleMemoryReadEvery` samples, the pids spread over them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.hpp"
#include "platform/process_tree.hpp"

namespace marplune::platform {

// The figures the system keeps for one process.
struct ProcReading {
  std::uint64_t cpu_ticks = 0;    // user plus system time, in clock ticks
  std::uint64_t start_ticks = 0;  // when it started, in clock ticks since boot
  std::uint64_t resident_bytes = 0;
  // User plus system time of its ended children that it has waited for (theirs in turn included).
  std::uint64_t ended_children_ticks = 0;
};

// What a cgroup keeps of its members' memory.
struct GroupMemoryReading {
  // memory.current, which a group has only where its parent hands the memory controller down.
  std::optional<std::uint64_t> memory_bytes;
  // The processes in it, whose resident memory is summed where the group keeps no figure.
  std::vector<std::uint32_t> members = {};
};

// Whether a group's own memory figure is tried. The memory controller is handed down to a group
// when it is made, so a group that lacks the figure once lacks it for good.
enum class GroupMemory { figure, members };

// Where readings come from: /proc and the cgroup folders in the product, a table in tests.
class ProcSource {
 public:
  virtual ~ProcSource() = default;
  // Nothing when the process does not exist (any more) or cannot be read.
  virtual std::optional<ProcReading> read(std::uint32_t pid) const = 0;
  virtual std::uint64_t ticks_per_second() const = 0;
  // The process table the trees' members are found in.
  virtual ProcessSnapshot snapshot() const { return {}; }
  // A process as the last snapshot read it, so that a pass reads each process once; one the
  // snapshot did not list is read now.
  virtual std::optional<ProcReading> read_listed(std::uint32_t pid) const { return read(pid); }
  // The processor time, in microseconds, that a cgroup's members have used ("usage_usec" of
  // cpu.stat, which every group keeps, its descendants' included). Nothing where the folder is no
  // readable cgroup (gone, or not a cgroup at all).
  virtual std::optional<std::uint64_t> read_group_usage(const std::filesystem::path& folder) const {
    (void)folder;
    return std::nullopt;
  }
  // With `GroupMemory::members`, "memory.current" is not tried and the members are listed; they
  // are also listed where the figure cannot be read.
  virtual GroupMemoryReading read_group_memory(const std::filesystem::path& folder, GroupMemory memory) const {
    (void)folder;
    (void)memory;
    return {};
  }
};

std::unique_ptr<ProcSource> make_proc_source();

// The figures of one "/proc/<pid>/stat" line that the sampler needs. The command name in
// parentheses may itself hold blanks and ")", so the fields are counted after the last ")".
struct ProcStat {
  std::uint64_t cpu_ticks = 0;
  std::uint64_t start_ticks = 0;
  std::uint64_t ended_children_ticks = 0;
  bool operator==(const ProcStat&) const = default;
};
std::optional<ProcStat> parse_proc_stat(std::string_view line);

// All that the sampler reads of one "/proc/<pid>/stat" line, resident pages turned into bytes.
std::optional<ProcReading> parse_proc_reading(std::string_view line, std::uint64_t page_size);

// Resident pages, field 24 ("rss") of a "/proc/<pid>/stat" line: the kernel's per-CPU cached
// count, within a few hundred KiB of the exact one "statm" gives, so one file read gives all that
// the sampler needs of a process.
std::optional<std::uint64_t> parse_proc_stat_resident_pages(std::string_view line);

// "usage_usec" of a cgroup's "cpu.stat" text.
std::optional<std::uint64_t> parse_cpu_stat_usage(std::string_view text);

// What to sample: a process alone, or the tree it roots (and its cgroup, where it has one).
struct SampleTarget {
  std::uint32_t pid = 0;
  std::optional<TreeRoot> tree = {};
  std::optional<std::filesystem::path> cgroup = {};
};

struct ProcessSample {
  float cpu_percent = 0;
  std::uint64_t memory_bytes = 0;
};

class ProcessSampler {
 public:
  static constexpr std::uint64_t kIdleMemoryReadEvery = 6;

  ProcessSampler(std::unique_ptr<ProcSource> source, const Clock& clock);

  // Samples exactly `targets`: new ones are added, ended ones and those not listed are dropped.
  void refresh_trees(const std::vector<SampleTarget>& targets);
  // The same for single processes, children left out.
  void refresh(const std::vector<std::uint32_t>& pids);

  // The figures of the last refresh; nothing for a target whose root was not found then.
  std::optional<ProcessSample> lookup(std::uint32_t pid) const;

 private:
  // A member of a tree by pid and start time, so that a reused number starts afresh.
  using MemberKey = std::pair<std::uint32_t, std::uint64_t>;

  // A member's processor time at a sample, in ticks.
  struct MemberTime {
    std::uint64_t own_ticks = 0;
    std::uint64_t ended_children_ticks = 0;
    // Its parent then: a member that ends passes all of its time to the one that waits for it.
    std::uint32_t parent = 0;
    // Time of ended members, counted already, that its figure for ended children has not shown
    // yet (it had not waited for them when read).
    std::uint64_t awaited_ticks = 0;
  };

  struct Entry {
    std::uint64_t root_start_ticks = 0;
    std::chrono::steady_clock::time_point taken;
    ProcessSample sample;
    // The cgroup the figures came from, if they did, and its total then. A group is made for one
    // bee, so a later process that reuses the pid comes in another.
    std::optional<std::filesystem::path> group;
    std::optional<std::uint64_t> group_cpu_microseconds;
    // Where the group keeps no memory figure, its members' memory is summed instead.
    GroupMemory group_memory = GroupMemory::figure;
    std::vector<std::uint32_t> group_members;
    std::map<MemberKey, MemberTime> members;
  };

  // Per member still here: the time, counted up to `previous`, of members that have ended since
  // and whose time the member's figure for ended children takes in.
  static std::map<MemberKey, std::uint64_t> time_passed_on(const Entry& previous, const Entry& entry);
  // The processor time, in seconds, used since `previous` (nothing for a first sample), and the
  // figures that make up `entry`; `root` is the reading of the target's own process.
  double sample_members(const SampleTarget& target, const ProcReading& root, const ProcessTable& table,
                        const Entry* previous, Entry& entry) const;
  // The parent folders of the targets' groups in which nothing has run since the previous
  // refresh; reads each parent's total and keeps it for the next. Views into the targets' paths.
  std::set<std::string_view> idle_parents(const std::vector<SampleTarget>& targets);
  // The previous entry of a group target when its group has not run since: the group's total is
  // read into `usage` unless its parent says so already.
  Entry* unchanged_group(const SampleTarget& target, const std::set<std::string_view>& idle,
                         std::optional<std::uint64_t>& usage);
  // The members' resident memory summed; `root_reading`, of pid `root` and read a moment ago,
  // stands for that member where given.
  std::uint64_t resident_memory_of(const std::vector<std::uint32_t>& members, const ProcReading* root_reading,
                                   std::uint32_t root) const;
  // What an idle group's members hold now, read as the entry was; nothing where it cannot be.
  std::optional<std::uint64_t> idle_group_memory(const std::filesystem::path& folder, const Entry& entry) const;

  std::unique_ptr<ProcSource> source_;
  const Clock& clock_;
  std::unordered_map<std::uint32_t, Entry> entries_;
  std::map<std::string, std::uint64_t, std::less<>> parent_usage_;
  std::uint64_t refreshes_ = 0;
};

}  // namespace marplune::platform
