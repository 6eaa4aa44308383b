#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/process_tree.hpp"
#include "platform/pty.hpp"
#include "support/processes.hpp"
#include "support/subreaper.hpp"
#include "support/temp_dir.hpp"

namespace marplune::platform {
namespace {

using namespace std::string_literals;

TEST(BeeMark, IsReadFromAnEnvironmentBlock) {
  const struct {
    std::string block;
    BeeMark expected;
  } cases[] = {
      {"PATH=/bin\0MARPLUNE_INSTANCE=ab12\0MARPLUNE_BEE_ID=web/dev\0"s, {"ab12", "web/dev"}},
      {"MARPLUNE_BEE_ID=x=y\0MARPLUNE_INSTANCE=7"s, {"7", "x=y"}},
      // Only whole names count; a later value wins, as it does for the process's own lookups.
      {"XMARPLUNE_BEE_ID=no\0MARPLUNE_BEE_ID=one\0MARPLUNE_BEE_ID=two\0"s, {"", "two"}},
      {"MARPLUNE_INSTANCE\0HOME=/root\0"s, {"", ""}},
      {""s, {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_bee_mark(c.block), c.expected) << c.block;
}

TEST(ProcessTree, AdoptedProcessesCarryingTheMarkBelongWithWhatTheyStart) {
  const BeeMark bee{"inst1", "web"};
  // pid, parent, group, session, start time, mark
  const ProcessSnapshot snapshot = {
      {500, 1, 500, 500, 5, {}},                     // the program, subreaper of its bees
      {100, 500, 100, 100, 10, bee},                 // the bee's root
      {110, 500, 110, 110, 11, bee},                 // a daemon it left, adopted by the program
      {111, 110, 111, 110, 12, {}},                  // the daemon's child, which cleared its environment
      {112, 111, 112, 112, 13, {}},                  // and a session that child leads
      {120, 500, 120, 120, 14, {"inst1", "other"}},  // another bee's daemon
      {130, 500, 130, 130, 15, {"inst2", "web"}},    // the same bee id in another instance
      {140, 500, 140, 140, 16, {}},                  // an adopted process with no mark left
  };
  const struct {
    const char* name;
    TreeRoot root;
    std::set<int> expected;
  } cases[] = {
      {"root and marked", {100, 10, bee}, {100, 110, 111, 112}},
      // Here the marked root itself is found by its mark.
      {"root gone, marks still found", {999, 1, bee}, {100, 110, 111, 112}},
      {"no mark: the tree alone", {100, 10, {}}, {100}},
      {"a whole instance", {0, 0, {"inst1", ""}}, {100, 110, 111, 112, 120}},
      {"a mark nobody carries", {0, 0, {"inst3", ""}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(process_tree_members(snapshot, c.root), c.expected) << c.name;
}

int parent_of(int pid) {
  std::string line;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
  const auto entry = parse_process_entry(line);
  return entry ? entry->parent : 0;
}

// The reaper must reap what it inherits and nothing else: a child that this program's code started
// is waited for by its owner, and one that a library started in the program's own session by that
// library; taking either would lose its exit status.
TEST(AdoptedReaper, ReapsOrphansItInheritsAndLeavesOtherChildrenToTheirWaiters) {
  testing::become_subreaper();
  const testing::TempDir folder;
  const auto gate = folder.path() / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);

  // A child in this session that nobody registered, as a library's would be.
  const pid_t library_child = ::fork();
  if (library_child == 0) ::_exit(7);
  ASSERT_GT(library_child, 0);

  auto pty = Pty::open({80, 24});
  ASSERT_TRUE(pty);
  // The orphan ignores the hang-up its session gets when the root exits.
  auto root =
      pty->spawn({{"/bin/sh", "-c", "trap '' HUP; (sh -c 'read x < \"" + gate.string() + "\"; exit 3' &); exit 5"},
                  std::nullopt,
                  {}});
  ASSERT_TRUE(root) << root.error().text();

  // Its parent gone, the orphan is the program's now.
  int orphan = 0;
  ASSERT_TRUE(testing::eventually(
      [&] {
        for (const auto& entry : read_process_snapshot()) {
          const int root_pid = static_cast<int>(root->pid());
          if (entry.parent == ::getpid() && entry.pid != root_pid && entry.session == root_pid) {
            orphan = entry.pid;
          }
        }
        return orphan != 0;
      },
      testing::kProcessPatience));
  EXPECT_EQ(parent_of(orphan), ::getpid());
  { std::ofstream(gate) << "go\n"; }
  EXPECT_TRUE(testing::eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(orphan)); },
                                  testing::kProcessPatience));

  // Both other children were ended all this while, and their waiters still find their statuses.
  const auto exit = root->wait_without_reaping();
  ASSERT_TRUE(exit) << exit.error().text();
  EXPECT_EQ(exit->code, 5);
  root->reap();
  int status = 0;
  ASSERT_EQ(::waitpid(library_child, &status, 0), library_child);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_FALSE(testing::has_zombie_child());
}

}  // namespace
}  // namespace marplune::platform
