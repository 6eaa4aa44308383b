#include "platform/process_tree.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/pty.hpp"
#include "support/processes.hpp"
#include "support/wait.hpp"

namespace marplune::platform {
namespace {

// Real processes run slowly under the sanitizers; still, no wait here is unbounded.

TEST(ProcessTree, ParsesProcessEntriesFromStatLines) {
  // Fields 7 to 21, from the terminal to the interval timer, lie between the session and the start time.
  const std::string middle = " 34816 4242 4194304 95 0 0 0 0 0 0 0 20 0 1 0 ";
  const struct {
    std::string line;
    std::optional<ProcessEntry> expected;
  } cases[] = {
      {"4242 (sleep) S 4000 4242 4242" + middle + "987654 5480448 236\n",
       ProcessEntry{.pid = 4242, .parent = 4000, .group = 4242, .session = 4242, .start_time = 987654}},
      // A program may name itself with blanks and parentheses; only the last ')' ends the name.
      {"17 (a b) c (d)) R 1 16 15" + middle + "3",
       ProcessEntry{.pid = 17, .parent = 1, .group = 16, .session = 15, .start_time = 3}},
      {"9 () Z 8 7 6" + middle + "12 0",
       ProcessEntry{.pid = 9, .parent = 8, .group = 7, .session = 6, .start_time = 12}},
      {"9 (cut) S 8 7 6" + middle, std::nullopt},
      {"9 (cut) S 8 7", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_process_entry(c.line), c.expected) << c.line;
}

TEST(ProcessTree, MembersAreDescendantsAndSessionsTheyLead) {
  const ProcessSnapshot snapshot = {
      // init
      {.pid = 1, .parent = 0, .group = 1, .session = 1, .start_time = 1},
      // the program that runs bees
      {.pid = 500, .parent = 1, .group = 500, .session = 500, .start_time = 5},
      // bee root, leads session 100
      {.pid = 100, .parent = 500, .group = 100, .session = 100, .start_time = 10},
      // its child
      {.pid = 101, .parent = 100, .group = 101, .session = 100, .start_time = 11},
      // grandchild in a job group of its own
      {.pid = 102, .parent = 101, .group = 102, .session = 100, .start_time = 12},
      // orphan still in the bee's session
      {.pid = 103, .parent = 1, .group = 103, .session = 100, .start_time = 13},
      // orphan's child that called setsid
      {.pid = 104, .parent = 103, .group = 104, .session = 104, .start_time = 14},
      // in the session the setsid child leads
      {.pid = 105, .parent = 104, .group = 105, .session = 104, .start_time = 15},
      // orphan of that session
      {.pid = 106, .parent = 1, .group = 106, .session = 104, .start_time = 16},
      // another bee
      {.pid = 200, .parent = 500, .group = 200, .session = 200, .start_time = 20},
      // its child
      {.pid = 201, .parent = 200, .group = 201, .session = 200, .start_time = 21},
      // a child of the bee that joined an unrelated session
      {.pid = 300, .parent = 101, .group = 300, .session = 500, .start_time = 30},
  };
  const auto without_root = [&] {
    ProcessSnapshot rest = snapshot;
    std::erase_if(rest, [](const ProcessEntry& entry) { return entry.pid == 100; });
    return rest;
  }();
  // The root's number given to a later process, which leads a session of that id.
  auto reused = without_root;
  reused.push_back({.pid = 100, .parent = 500, .group = 100, .session = 100, .start_time = 99});
  const struct {
    const char* name;
    const ProcessSnapshot& snapshot;
    TreeRoot root;
    std::set<int> expected;
  } cases[] = {
      {"session leader root", snapshot, {.pid = 100, .start_time = 10}, {100, 101, 102, 103, 104, 105, 106, 300}},
      {"other bee", snapshot, {.pid = 200, .start_time = 20}, {200, 201}},
      // A root that leads no session takes only its descendants, never its session's other members.
      {"not a leader", snapshot, {.pid = 101, .start_time = 11}, {101, 102, 300}},
      {"leaf", snapshot, {.pid = 102, .start_time = 12}, {102}},
      {"root gone: its session still",
       without_root,
       {.pid = 100, .start_time = 10},
       {101, 102, 103, 104, 105, 106, 300}},
      {"root's number reused", reused, {.pid = 100, .start_time = 10}, {}},
      {"another process with the root's number", snapshot, {.pid = 100, .start_time = 9}, {}},
      {"missing root that led no session", snapshot, {.pid = 999, .start_time = 1}, {}},
      {"init never", snapshot, {.pid = 1, .start_time = 1}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(process_tree_members(c.snapshot, c.root), c.expected) << c.name;
}

TEST(ProcessTree, TaskkillArgumentsKillTheForcedTree) {
  EXPECT_EQ(taskkill_arguments(4242), (std::vector<std::string>{"taskkill", "/PID", "4242", "/T", "/F"}));
  EXPECT_EQ(taskkill_arguments(0), (std::vector<std::string>{"taskkill", "/PID", "0", "/T", "/F"}));
}

std::string collect_until(PtyReader reader, const std::regex& done) {
  std::string text;
  std::array<std::uint8_t, 4096> buffer;
  const auto deadline = std::chrono::steady_clock::now() + testing::kHangLimit;
  while (!std::regex_search(text, done) && std::chrono::steady_clock::now() < deadline) {
    const auto count = reader.read(buffer);
    if (!count || *count == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), *count);
  }
  return text;
}

TEST(ProcessTree, KillEndsEveryKindOfMember) {
  const struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"background child", "sleep 300 & echo \"victim:$!\"; echo done; wait"},
      {"child that called setsid", "setsid sleep 300 & echo \"victim:$!\"; echo done; wait"},
      {"job in its own process group", "set -m; sleep 300 & echo \"victim:$!\"; echo done; wait"},
      // The middle shell exits at once, so the sleeper is no descendant any more: only the session
      // still ties it to the bee.
      {"orphan left in the session", "sh -c 'sleep 300 & echo \"victim:$!\"'; echo done; exec sleep 300"},
  };
  for (const auto& c : cases) {
    auto pty = Pty::open({.columns = 80, .rows = 24});
    auto child = pty->spawn({{"/bin/sh", "-c", c.script}, std::nullopt, {{"PATH", "/usr/bin:/bin"}}});
    ASSERT_TRUE(child) << c.name;
    const std::string text = collect_until(pty->reader(), std::regex("done"));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("victim:(\\d+)"))) << c.name << ": " << text;
    const int victim = std::stoi(match[1]);
    ASSERT_FALSE(testing::has_ended(victim)) << c.name;

    kill_process_tree(child->pid());
    EXPECT_EQ(child->wait_without_reaping()->code, 128 + SIGKILL) << c.name;
    child->reap();
    EXPECT_TRUE(testing::eventually([&] { return testing::has_ended(victim); })) << c.name;
  }
}

// A scan that runs again and again takes the marks of processes it has seen from its previous
// snapshot; a number that another process now holds (another start time) is read afresh.
TEST(ProcessTree, RepeatedScanTakesMarksOfKnownProcessesFromTheEarlierSnapshot) {
  auto pty = Pty::open({80, 24});
  auto child = pty->spawn({.argv = {"/bin/sh", "-c", "echo ready; exec sleep 300"},
                           .working_dir = std::nullopt,
                           .environment = {{"PATH", "/usr/bin:/bin"},
                                           {std::string(kInstanceVariable), "instance-now"},
                                           {std::string(kBeeIdVariable), "bee-now"}}});
  ASSERT_TRUE(child);
  collect_until(pty->reader(), std::regex("ready"));
  const int pid = static_cast<int>(child->pid());
  const auto listed = [pid](const ProcessSnapshot& snapshot) {
    const auto found = std::ranges::find(snapshot, pid, &ProcessEntry::pid);
    return found == snapshot.end() ? std::optional<ProcessEntry>() : std::optional(*found);
  };
  const auto fresh = listed(read_process_snapshot());
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->mark, (BeeMark{.instance = "instance-now", .bee_id = "bee-now"}));

  const struct {
    const char* name;
    std::uint64_t earlier_start_time;
    BeeMark expected;
  } cases[] = {
      {"same process", fresh->start_time, {.instance = "instance-then", .bee_id = "bee-then"}},
      {"number reused", fresh->start_time + 1, {.instance = "instance-now", .bee_id = "bee-now"}},
  };
  for (const auto& c : cases) {
    ProcessEntry earlier = *fresh;
    earlier.start_time = c.earlier_start_time;
    earlier.mark = {.instance = "instance-then", .bee_id = "bee-then"};
    const auto again = listed(read_process_snapshot(ProcessSnapshot{earlier}));
    ASSERT_TRUE(again) << c.name;
    EXPECT_EQ(again->mark, c.expected) << c.name;
  }
}

TEST(ProcessTree, KillOfAnEndedRootOrOfInitDoesNothing) {
  kill_process_tree(0);
  kill_process_tree(1);
  kill_process_tree(0x7ffffff0);
  SUCCEED();
}

}  // namespace
}  // namespace marplune::platform
