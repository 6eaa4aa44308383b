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

namespace marplune::platform {
namespace {

// Real processes run slowly under the sanitizers; still, no wait here is unbounded.
constexpr std::chrono::seconds kPatience{20};
bool eventually(const std::function<bool()>& condition) { return testing::eventually(condition, kPatience); }

TEST(ProcessTree, ParsesProcessEntriesFromStatLines) {
  const struct {
    const char* line;
    std::optional<ProcessEntry> expected;
  } cases[] = {
      {"4242 (sleep) S 4000 4242 4242 34816 4242 4194304 95 0", ProcessEntry{4242, 4000, 4242, 4242}},
      // A program may name itself with blanks and parentheses; only the last ')' ends the name.
      {"17 (a b) c (d)) R 1 16 15 0 -1", ProcessEntry{17, 1, 16, 15}},
      {"9 () Z 8 7 6", ProcessEntry{9, 8, 7, 6}},
      {"9 (cut) S 8 7", std::nullopt},
      {"garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_process_entry(c.line), c.expected) << c.line;
}

TEST(ProcessTree, MembersAreDescendantsAndSessionsTheyLead) {
  // pid, parent, group, session
  const ProcessSnapshot snapshot = {
      {1, 0, 1, 1},          // init
      {500, 1, 500, 500},    // the program that runs bees
      {100, 500, 100, 100},  // bee root, leads session 100
      {101, 100, 101, 100},  // its child
      {102, 101, 102, 100},  // grandchild in a job group of its own
      {103, 1, 103, 100},    // orphan still in the bee's session
      {104, 103, 104, 104},  // orphan's child that called setsid
      {105, 104, 105, 104},  // in the session the setsid child leads
      {106, 1, 106, 104},    // orphan of that session
      {200, 500, 200, 200},  // another bee
      {201, 200, 201, 200},
      {300, 101, 300, 500},  // a child of the bee that joined an unrelated session
  };
  const struct {
    const char* name;
    int root;
    std::set<int> expected;
  } cases[] = {
      {"session leader root", 100, {100, 101, 102, 103, 104, 105, 106, 300}},
      {"other bee", 200, {200, 201}},
      // A root that leads no session takes only its descendants, never its session's other members.
      {"not a leader", 101, {101, 102, 300}},
      {"leaf", 102, {102}},
      {"missing root", 999, {}},
      {"init never", 1, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(process_tree_members(snapshot, c.root), c.expected) << c.name;
}

TEST(ProcessTree, TaskkillArgumentsKillTheForcedTree) {
  EXPECT_EQ(taskkill_arguments(4242), (std::vector<std::string>{"taskkill", "/PID", "4242", "/T", "/F"}));
  EXPECT_EQ(taskkill_arguments(0), (std::vector<std::string>{"taskkill", "/PID", "0", "/T", "/F"}));
}

// Gone, or a zombie nobody reaps: either way it runs no more.
bool has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::string collect_until(PtyReader reader, const std::regex& done) {
  std::string text;
  std::array<std::uint8_t, 4096> buffer;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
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
    auto pty = Pty::open({80, 24});
    auto child = pty->spawn({{"/bin/sh", "-c", c.script}, std::nullopt, {{"PATH", "/usr/bin:/bin"}}});
    ASSERT_TRUE(child) << c.name;
    const std::string text = collect_until(pty->reader(), std::regex("done"));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("victim:(\\d+)"))) << c.name << ": " << text;
    const int victim = std::stoi(match[1]);
    ASSERT_FALSE(has_ended(victim)) << c.name;

    kill_process_tree(child->pid());
    EXPECT_EQ(child->wait_without_reaping()->code, 128 + SIGKILL) << c.name;
    child->reap();
    EXPECT_TRUE(eventually([&] { return has_ended(victim); })) << c.name;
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
