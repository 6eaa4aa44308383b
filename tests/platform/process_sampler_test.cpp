#include "platform/process_sampler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "support/child_process.hpp"
#include "support/manual_clock.hpp"
#include "support/processes.hpp"
#include "support/wait.hpp"

namespace marplune::platform {
namespace {

using FakeClock = marplune::testing::ManualClock;

using namespace std::chrono_literals;
using marplune::testing::ChildProcess;

std::string stat_line(std::string_view name, std::uint64_t utime, std::uint64_t stime, std::uint64_t start,
                      std::uint64_t cutime = 7, std::uint64_t cstime = 9) {
  // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  // cutime cstime priority nice threads itrealvalue starttime vsize rss ...
  return "4242 (" + std::string(name) + ") S 1 4242 4242 0 -1 4194560 100 0 0 0 " + std::to_string(utime) + " " +
         std::to_string(stime) + " " + std::to_string(cutime) + " " + std::to_string(cstime) + " 20 0 1 0 " +
         std::to_string(start) + " 1234567 89 18446744073709551615\n";
}

TEST(ProcStatLine, FieldsAreCountedAfterTheLastParenthesis) {
  const struct {
    std::string line;
    std::optional<ProcStat> expected;
  } rows[] = {
      {stat_line("sh", 12, 3, 900), ProcStat{.cpu_ticks = 15, .start_ticks = 900, .ended_children_ticks = 16}},
      {stat_line("sh", 12, 3, 900, 4000, 250),
       ProcStat{.cpu_ticks = 15, .start_ticks = 900, .ended_children_ticks = 4250}},
      {stat_line("my app", 1, 1, 5, 0, 0), ProcStat{.cpu_ticks = 2, .start_ticks = 5, .ended_children_ticks = 0}},
      {stat_line("a) S 1 2 3 4 5", 7, 0, 11), ProcStat{.cpu_ticks = 7, .start_ticks = 11, .ended_children_ticks = 16}},
      {stat_line(")", 0, 0, 1), ProcStat{.cpu_ticks = 0, .start_ticks = 1, .ended_children_ticks = 16}},
      {stat_line("((", 4, 4, 2), ProcStat{.cpu_ticks = 8, .start_ticks = 2, .ended_children_ticks = 16}},
      {stat_line("", 0, 0, 0), ProcStat{.cpu_ticks = 0, .start_ticks = 0, .ended_children_ticks = 16}},
      {"4242 (sh) S 1 4242", std::nullopt},
      {"4242 sh S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 7 9 20 0 1 0 5 1 1", std::nullopt},
      {"4242 (sh) S 1 4242 4242 0 -1 4194560 100 0 0 0 x 2 7 9 20 0 1 0 5 1 1", std::nullopt},
      {"4242 (sh) S 1 4242 4242 0 -1 4194560 100 0 0 0 -1 2 7 9 20 0 1 0 5 1 1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_proc_stat(row.line), row.expected) << row.line;
}

TEST(ProcStatLine, ResidentPagesAreField24) {
  const struct {
    std::string line;
    std::optional<std::uint64_t> expected;
  } rows[] = {
      {stat_line("sh", 12, 3, 900), 89u},
      {stat_line("a) S 1 2 3 4 5", 7, 0, 11), 89u},
      {"4242 (sh) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 7 9 20 0 1 0 5 1", std::nullopt},
      {"4242 (sh) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 7 9 20 0 1 0 5 1 x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_proc_stat_resident_pages(row.line), row.expected) << row.line;
}

class TableSource final : public ProcSource {
 public:
  explicit TableSource(std::map<std::uint32_t, ProcReading>& table) : table_(table) {}
  std::optional<ProcReading> read(std::uint32_t pid) const override {
    const auto found = table_.find(pid);
    return found == table_.end() ? std::nullopt : std::optional(found->second);
  }
  std::uint64_t ticks_per_second() const override { return 100; }

 private:
  std::map<std::uint32_t, ProcReading>& table_;
};

TEST(ProcessSampler, CpuIsTimeUsedSinceThePreviousRefreshOverTimeElapsed) {
  std::map<std::uint32_t, ProcReading> table;
  FakeClock clock;
  ProcessSampler sampler(std::make_unique<TableSource>(table), clock);
  auto cpu = [&](std::uint32_t pid) {
    return sampler.lookup(pid) ? std::optional(sampler.lookup(pid)->cpu_percent) : std::nullopt;
  };

  table[10] = {.cpu_ticks = 500, .start_ticks = 7, .resident_bytes = 4096};
  table[20] = {.cpu_ticks = 0, .start_ticks = 9, .resident_bytes = 8192};
  sampler.refresh({10, 20});
  EXPECT_EQ(cpu(10), 0.0f) << "a first sample has nothing to compare with";
  EXPECT_EQ(sampler.lookup(20)->memory_bytes, 8192u);

  const struct {
    std::chrono::milliseconds elapsed;
    std::uint64_t ticks_10, ticks_20;
    float percent_10, percent_20;
  } steps[] = {
      {.elapsed = 1000ms, .ticks_10 = 550, .ticks_20 = 0, .percent_10 = 50.0f, .percent_20 = 0.0f},  // half of one core
      {.elapsed = 2000ms,
       .ticks_10 = 1050,
       .ticks_20 = 500,
       .percent_10 = 250.0f,
       .percent_20 = 250.0f},  // several cores
      {.elapsed = 500ms, .ticks_10 = 1050, .ticks_20 = 501, .percent_10 = 0.0f, .percent_20 = 2.0f},
  };
  for (const auto& step : steps) {
    clock.advance(step.elapsed);
    table[10].ended_children_ticks += 1000;  // a process alone is sampled without its children
    table[10].cpu_ticks = step.ticks_10;
    table[20].cpu_ticks = step.ticks_20;
    sampler.refresh({10, 20});
    EXPECT_FLOAT_EQ(*cpu(10), step.percent_10);
    EXPECT_FLOAT_EQ(*cpu(20), step.percent_20);
  }

  // No time elapsed: no figure can be computed, and none is made up.
  sampler.refresh({10});
  EXPECT_EQ(cpu(10), 0.0f);
}

// A pid that the system hands to a new process must not inherit the old process's baseline:
// the new one's total would be compared with the old one's and show a nonsense figure.
TEST(ProcessSampler, RecycledPidStartsAfresh) {
  std::map<std::uint32_t, ProcReading> table;
  FakeClock clock;
  ProcessSampler sampler(std::make_unique<TableSource>(table), clock);
  table[10] = {.cpu_ticks = 10, .start_ticks = 7, .resident_bytes = 1};
  sampler.refresh({10});
  clock.advance(1s);
  table[10] = {.cpu_ticks = 90, .start_ticks = 800, .resident_bytes = 2};
  sampler.refresh({10});
  EXPECT_EQ(sampler.lookup(10)->cpu_percent, 0.0f);
  EXPECT_EQ(sampler.lookup(10)->memory_bytes, 2u);
  clock.advance(1s);
  table[10].cpu_ticks = 100;
  sampler.refresh({10});
  EXPECT_FLOAT_EQ(sampler.lookup(10)->cpu_percent, 10.0f);
}

TEST(ProcessSampler, EndedAndUnlistedProcessesAreDropped) {
  std::map<std::uint32_t, ProcReading> table;
  FakeClock clock;
  ProcessSampler sampler(std::make_unique<TableSource>(table), clock);
  table[10] = {.cpu_ticks = 10, .start_ticks = 1};
  table[20] = {.cpu_ticks = 10, .start_ticks = 2};
  sampler.refresh({10, 20, 30});
  EXPECT_TRUE(sampler.lookup(10));
  EXPECT_FALSE(sampler.lookup(30));

  table.erase(10);
  clock.advance(1s);
  table[20].cpu_ticks = 60;
  sampler.refresh({10});
  EXPECT_FALSE(sampler.lookup(10)) << "ended";
  EXPECT_FALSE(sampler.lookup(20)) << "no longer listed";

  // Listed again later it starts from nothing rather than from a stale baseline.
  clock.advance(1s);
  sampler.refresh({20});
  EXPECT_EQ(sampler.lookup(20)->cpu_percent, 0.0f);
}

// A tree and the groups it may sit in, changed by the test between refreshes.
class TreeTableSource final : public ProcSource {
 public:
  struct Group {
    std::uint64_t cpu_microseconds = 0;
    std::optional<std::uint64_t> memory_bytes = std::nullopt;
    std::vector<std::uint32_t> members = {};
  };

  std::map<std::uint32_t, ProcReading> readings;
  ProcessSnapshot processes;
  std::map<std::filesystem::path, Group> groups;
  mutable std::map<std::uint32_t, int> reads;
  mutable std::map<std::filesystem::path, int> usage_reads;
  mutable std::vector<GroupMemory> group_memory_asked;

  std::optional<ProcReading> read(std::uint32_t pid) const override {
    ++reads[pid];
    const auto found = readings.find(pid);
    return found == readings.end() ? std::nullopt : std::optional(found->second);
  }
  std::uint64_t ticks_per_second() const override { return 100; }
  ProcessSnapshot snapshot() const override { return processes; }
  std::optional<std::uint64_t> read_group_usage(const std::filesystem::path& folder) const override {
    ++usage_reads[folder];
    const auto found = groups.find(folder);
    return found == groups.end() ? std::nullopt : std::optional(found->second.cpu_microseconds);
  }
  GroupMemoryReading read_group_memory(const std::filesystem::path& folder, GroupMemory memory) const override {
    group_memory_asked.push_back(memory);
    const auto found = groups.find(folder);
    if (found == groups.end()) return {};
    return {.memory_bytes = memory == GroupMemory::members ? std::nullopt : found->second.memory_bytes,
            .members = found->second.members};
  }
  void clear_counts() {
    reads.clear();
    usage_reads.clear();
    group_memory_asked.clear();
  }
};

// A sampler over a TreeTableSource that the test keeps changing.
struct TreeSampling {
  TreeSampling() : TreeSampling(std::make_unique<TreeTableSource>()) {}
  FakeClock clock;
  TreeTableSource& source;
  ProcessSampler sampler;

 private:
  explicit TreeSampling(std::unique_ptr<TreeTableSource> owned) : source(*owned), sampler(std::move(owned), clock) {}
};

// The bee's work is mostly its children's: every member's time counts, one that started since
// the previous sample with all of its time, one that ended with none (never negative).
TEST(ProcessSampler, TreeFiguresAreTheSumsOverItsMembers) {
  TreeSampling run;
  auto& [clock, source, sampler] = run;
  const SampleTarget target{
      .pid = 10, .tree = TreeRoot{.pid = 10, .start_time = 7, .mark = {}}, .cgroup = std::nullopt};
  source.processes = {{.pid = 10, .parent = 1, .group = 10, .session = 10, .start_time = 7},
                      {.pid = 11, .parent = 10, .group = 11, .session = 10, .start_time = 8},
                      {.pid = 12, .parent = 11, .group = 12, .session = 10, .start_time = 9},
                      {.pid = 20, .parent = 1, .group = 20, .session = 20, .start_time = 3}};
  source.readings = {{10, {.cpu_ticks = 5, .start_ticks = 7, .resident_bytes = 1000}},
                     {11, {.cpu_ticks = 100, .start_ticks = 8, .resident_bytes = 2000}},
                     {12, {.cpu_ticks = 30, .start_ticks = 9, .resident_bytes = 4000}},
                     {20, {.cpu_ticks = 900, .start_ticks = 3, .resident_bytes = 8000}}};
  sampler.refresh_trees({target});
  EXPECT_EQ(sampler.lookup(10)->cpu_percent, 0.0f);
  EXPECT_EQ(sampler.lookup(10)->memory_bytes, 7000u);

  clock.advance(1s);
  source.readings[11].cpu_ticks += 50;
  source.readings[20].cpu_ticks += 100;  // no member
  std::erase_if(source.processes, [](const ProcessEntry& entry) { return entry.pid == 12; });
  source.readings.erase(12);
  source.processes.push_back({.pid = 13, .parent = 10, .group = 13, .session = 10, .start_time = 50});
  source.readings[13] = {.cpu_ticks = 20, .start_ticks = 50, .resident_bytes = 500};
  sampler.refresh_trees({target});
  EXPECT_FLOAT_EQ(sampler.lookup(10)->cpu_percent, 70.0f);
  EXPECT_EQ(sampler.lookup(10)->memory_bytes, 3500u);
}

// Without a cgroup, a child that starts and ends between two samples is never seen: its time
// reaches the tree only through the figure for ended children of the member that waited for it.
// That figure also takes in members seen running before they ended, whose time up to then was
// counted already: it must be counted once, never twice, and never as a negative figure.
TEST(ProcessSampler, EndedChildrenCountOnceThroughTheMemberThatWaitedForThem) {
  struct Process {
    int pid;
    int parent;
    std::uint64_t own_ticks;
    std::uint64_t ended_children_ticks;
  };
  struct Case {
    std::string label;
    // Each sample's processes (the root, 10, first) and the ticks counted since the one before.
    std::vector<std::pair<std::vector<Process>, std::uint64_t>> samples;
  };
  const std::vector<Case> cases{
      {"a child born and waited for between samples",
       {{{{.pid = 10, .parent = 1, .own_ticks = 5, .ended_children_ticks = 0}}, 0},
        {{{.pid = 10, .parent = 1, .own_ticks = 6, .ended_children_ticks = 40}}, 41},
        {{{.pid = 10, .parent = 1, .own_ticks = 6, .ended_children_ticks = 70}}, 30}}},
      {"a member seen running that ended since counts only its time after the sample",
       {{{{.pid = 10, .parent = 1, .own_ticks = 5, .ended_children_ticks = 0},
          {.pid = 11, .parent = 10, .own_ticks = 30, .ended_children_ticks = 0}},
         0},
        {{{.pid = 10, .parent = 1, .own_ticks = 5, .ended_children_ticks = 50}}, 20}}},
      {"its own waited-for children included",
       {{{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 0},
          {.pid = 11, .parent = 10, .own_ticks = 10, .ended_children_ticks = 4}},
         0},
        {{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 30}}, 16}}},
      {"a chain that ended: the grandchild's time reaches the root through its parent",
       {{{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 0},
          {.pid = 11, .parent = 10, .own_ticks = 10, .ended_children_ticks = 0},
          {.pid = 12, .parent = 11, .own_ticks = 20, .ended_children_ticks = 0}},
         0},
        {{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 40}}, 10}}},
      {"a member new since the last sample brings what it waited for",
       {{{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 0}}, 0},
        {{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 0},
          {.pid = 11, .parent = 10, .own_ticks = 10, .ended_children_ticks = 20}},
         30}}},
      {"read before its parent had waited for it: the time shows at the next sample",
       {{{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 0},
          {.pid = 11, .parent = 10, .own_ticks = 30, .ended_children_ticks = 0}},
         0},
        {{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 0}}, 0},
        {{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 45}}, 15}}},
      {"waited for outside the tree (a subreaper): its time is gone, and nothing goes negative",
       {{{{.pid = 10, .parent = 1, .own_ticks = 0, .ended_children_ticks = 0},
          {.pid = 11, .parent = 99, .own_ticks = 30, .ended_children_ticks = 0}},
         0},
        {{{.pid = 10, .parent = 1, .own_ticks = 2, .ended_children_ticks = 0}}, 2},
        {{{.pid = 10, .parent = 1, .own_ticks = 2, .ended_children_ticks = 9}}, 9}}},
  };
  for (const Case& c : cases) {
    TreeSampling run;
    auto& [clock, source, sampler] = run;
    const SampleTarget target{
        .pid = 10, .tree = TreeRoot{.pid = 10, .start_time = 1, .mark = {}}, .cgroup = std::nullopt};
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      const auto& [processes, ticks] = c.samples[i];
      source.processes.clear();
      source.readings.clear();
      for (const Process& process : processes) {
        const auto start = static_cast<std::uint64_t>(process.pid - 9);
        source.processes.push_back(
            {.pid = process.pid, .parent = process.parent, .group = process.pid, .session = 10, .start_time = start});
        source.readings[static_cast<std::uint32_t>(process.pid)] = {
            .cpu_ticks = process.own_ticks,
            .start_ticks = start,
            .resident_bytes = 1,
            .ended_children_ticks = process.ended_children_ticks};
      }
      clock.advance(1s);
      sampler.refresh_trees({target});
      // 100 ticks a second, one second apart: the percentage is the ticks counted.
      EXPECT_FLOAT_EQ(sampler.lookup(10)->cpu_percent, static_cast<float>(ticks)) << c.label << ", sample " << i;
    }
  }
}

// A cgroup keeps the time of members that have already ended too; its memory figure exists only
// where the memory controller reaches the group, else the members' resident memory is summed.
TEST(ProcessSampler, GroupFiguresComeFromTheGroup) {
  TreeSampling run;
  auto& [clock, source, sampler] = run;
  const std::filesystem::path folder = "/groups/bee-1";
  const SampleTarget target{.pid = 10, .tree = TreeRoot{.pid = 10, .start_time = 7, .mark = {}}, .cgroup = folder};
  source.readings = {{10, {.cpu_ticks = 5, .start_ticks = 7, .resident_bytes = 1000}},
                     {11, {.cpu_ticks = 100, .start_ticks = 8, .resident_bytes = 2000}}};
  source.groups[folder] = {.cpu_microseconds = 1'000'000, .memory_bytes = 123456, .members = {10, 11}};
  sampler.refresh_trees({target});
  EXPECT_EQ(sampler.lookup(10)->memory_bytes, 123456u);

  clock.advance(2s);
  source.groups[folder] = {.cpu_microseconds = 1'500'000, .memory_bytes = std::nullopt, .members = {10, 11}};
  source.reads.clear();
  sampler.refresh_trees({target});
  EXPECT_FLOAT_EQ(sampler.lookup(10)->cpu_percent, 25.0f);
  EXPECT_EQ(sampler.lookup(10)->memory_bytes, 3000u);
  EXPECT_EQ(source.reads[10], 1) << "the root is read once a pass";

  // Lacking the figure once, the group is not asked for it again.
  clock.advance(2s);
  source.groups[folder].cpu_microseconds += 1000;
  source.groups[folder].memory_bytes = 123456;
  sampler.refresh_trees({target});
  EXPECT_EQ(source.group_memory_asked, (std::vector{GroupMemory::figure, GroupMemory::figure, GroupMemory::members}));
  EXPECT_EQ(sampler.lookup(10)->memory_bytes, 3000u);
}

// At rest a thousand bees would cost three reads each a pass for figures that have not changed: a
// group that has not run keeps its figures on one read of its total, or none where the parent's
// total has not moved either; only a group that ran is read in full.
TEST(ProcessSampler, GroupsThatHaveNotRunKeepTheirFigures) {
  TreeSampling run;
  auto& [clock, source, sampler] = run;
  const std::filesystem::path parent = "/groups";
  // Pids whose idle memory read, due where the pid and the count of refreshes add up to a multiple
  // of kIdleMemoryReadEvery, falls on none of this test's four refreshes.
  const std::vector<std::uint32_t> pids{12, 13, 18};
  std::vector<SampleTarget> targets;
  std::map<std::uint32_t, std::uint64_t> memory;
  for (const std::uint32_t pid : pids) {
    const auto folder = parent / ("bee-" + std::to_string(pid));
    targets.push_back(
        {.pid = pid, .tree = TreeRoot{.pid = static_cast<int>(pid), .start_time = 1, .mark = {}}, .cgroup = folder});
    source.readings[pid] = {.cpu_ticks = 0, .start_ticks = 1, .resident_bytes = 1000};
    source.groups[folder] = {.cpu_microseconds = 1'000'000, .memory_bytes = std::nullopt, .members = {pid}};
    memory[pid] = 1000;
  }
  source.groups[parent] = {.cpu_microseconds = 3'000'000};
  sampler.refresh_trees(targets);

  struct Step {
    std::string label;
    std::uint32_t runs;  // the bee whose group uses half a second, none for 0
    int group_usage_reads;
    int process_reads;
  };
  const std::vector<Step> steps{
      {"nothing ran: the parent's total alone is read", 0, 0, 0},
      {"one bee ran: each group's total, and the one that ran in full", 13, 3, 1},
      {"nothing has run since", 0, 0, 0},
  };
  for (const Step& step : steps) {
    clock.advance(1s);
    source.clear_counts();
    if (step.runs != 0) {
      source.groups[parent / ("bee-" + std::to_string(step.runs))].cpu_microseconds += 500'000;
      source.groups[parent].cpu_microseconds += 500'000;
      source.readings[step.runs].resident_bytes = memory[step.runs] = 5000;
    }
    sampler.refresh_trees(targets);
    int group_usage_reads = 0;
    for (const auto& [folder, count] : source.usage_reads) group_usage_reads += folder == parent ? 0 : count;
    int process_reads = 0;
    for (const auto& [pid, count] : source.reads) process_reads += count;
    EXPECT_EQ(source.usage_reads[parent], 1) << step.label;
    EXPECT_EQ(group_usage_reads, step.group_usage_reads) << step.label;
    EXPECT_EQ(process_reads, step.process_reads) << step.label;
    for (const std::uint32_t pid : pids) {
      EXPECT_FLOAT_EQ(sampler.lookup(pid)->cpu_percent, pid == step.runs ? 50.0f : 0.0f) << step.label << ", " << pid;
      EXPECT_EQ(sampler.lookup(pid)->memory_bytes, memory[pid]) << step.label << ", " << pid;
    }
  }
}

// What the kernel reclaims from a group that sleeps shows too, at the latest after
// kIdleMemoryReadEvery refreshes; and a group made for a later bee under a reused pid starts afresh.
TEST(ProcessSampler, IdleGroupsAreStillReadInFullNowAndThen) {
  TreeSampling run;
  auto& [clock, source, sampler] = run;
  const std::filesystem::path first = "/groups/bee-1";
  source.readings[10] = {.cpu_ticks = 0, .start_ticks = 1, .resident_bytes = 8000};
  source.groups[first] = {.cpu_microseconds = 1'000'000, .memory_bytes = std::nullopt, .members = {10}};
  source.groups["/groups"] = {.cpu_microseconds = 1'000'000};
  const auto target = [](const std::filesystem::path& folder) {
    return SampleTarget{.pid = 10, .tree = TreeRoot{.pid = 10, .start_time = 1, .mark = {}}, .cgroup = folder};
  };
  sampler.refresh_trees({target(first)});
  source.readings[10].resident_bytes = 2000;
  std::uint64_t refreshes = 1;
  for (; refreshes <= ProcessSampler::kIdleMemoryReadEvery && sampler.lookup(10)->memory_bytes != 2000; ++refreshes) {
    clock.advance(1s);
    sampler.refresh_trees({target(first)});
  }
  EXPECT_EQ(sampler.lookup(10)->memory_bytes, 2000u) << "after " << refreshes << " refreshes";

  // The same pid and start time in a new group whose total is lower: a new bee, not time gone back.
  const std::filesystem::path second = "/groups/bee-2";
  source.groups[second] = {.cpu_microseconds = 10, .memory_bytes = std::nullopt, .members = {10}};
  clock.advance(1s);
  sampler.refresh_trees({target(second)});
  EXPECT_EQ(sampler.lookup(10)->cpu_percent, 0.0f);
  clock.advance(1s);
  source.groups[second].cpu_microseconds += 250'000;
  source.groups["/groups"].cpu_microseconds += 250'000;
  sampler.refresh_trees({target(second)});
  EXPECT_FLOAT_EQ(sampler.lookup(10)->cpu_percent, 25.0f);
}

TEST(CpuStatText, UsageIsTheUsecLine) {
  EXPECT_EQ(parse_cpu_stat_usage("usage_usec 123\nuser_usec 100\nsystem_usec 23\n"), 123u);
  EXPECT_EQ(parse_cpu_stat_usage("user_usec 100\nusage_usec 7"), 7u);
  EXPECT_EQ(parse_cpu_stat_usage("usage_usecs 1\n"), std::nullopt);
  EXPECT_EQ(parse_cpu_stat_usage(""), std::nullopt);
}

TEST(ProcessSampler, RealProcessesFromProc) {
  SystemClock clock;
  ProcessSampler sampler(make_proc_source(), clock);
  ChildProcess busy("while :; do :; done");
  ChildProcess idle("exec sleep 60");
  const auto busy_pid = static_cast<std::uint32_t>(busy.pid());
  const auto idle_pid = static_cast<std::uint32_t>(idle.pid());
  // The shell's start-up before it execs sleep costs a few ticks; measured from before that, the
  // idle child would look busy in the first window.
  ASSERT_TRUE(marplune::testing::eventually([&] { return marplune::testing::sleeps_in_program(idle.pid(), "sleep"); }));

  sampler.refresh({busy_pid, idle_pid});
  ASSERT_TRUE(sampler.lookup(busy_pid));
  EXPECT_GT(sampler.lookup(idle_pid)->memory_bytes, 0u);

  // The busy shell wants a whole core, but a loaded machine (a parallel test run) may leave it under
  // a tenth of one; measured windows go on until it shows above the idle child's bound, which the
  // idle child, asleep since before the first reading, never reaches.
  constexpr float kIdleBound = 5.0f;
  float best = 0;
  for (const auto deadline = std::chrono::steady_clock::now() + 60s;
       best <= kIdleBound && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(300ms);
    sampler.refresh({busy_pid, idle_pid});
    best = std::max(best, sampler.lookup(busy_pid)->cpu_percent);
    EXPECT_LT(sampler.lookup(idle_pid)->cpu_percent, kIdleBound);
  }
  EXPECT_GT(best, kIdleBound);

  busy.kill_and_reap();
  sampler.refresh({busy_pid, idle_pid});
  EXPECT_FALSE(sampler.lookup(busy_pid));
  EXPECT_TRUE(sampler.lookup(idle_pid));
}

}  // namespace
}  // namespace marplune::platform
