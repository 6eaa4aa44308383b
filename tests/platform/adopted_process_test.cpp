#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/unique_fd.hpp"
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
  const BeeMark bee{.instance = "inst1", .bee_id = "web"};
  const ProcessSnapshot snapshot = {
      // the program, subreaper of its bees
      {.pid = 500, .parent = 1, .group = 500, .session = 500, .start_time = 5, .mark = {}},
      // the bee's root
      {.pid = 100, .parent = 500, .group = 100, .session = 100, .start_time = 10, .mark = bee},
      // a daemon it left, adopted by the program
      {.pid = 110, .parent = 500, .group = 110, .session = 110, .start_time = 11, .mark = bee},
      // the daemon's child, which cleared its environment
      {.pid = 111, .parent = 110, .group = 111, .session = 110, .start_time = 12, .mark = {}},
      // and a session that child leads
      {.pid = 112, .parent = 111, .group = 112, .session = 112, .start_time = 13, .mark = {}},
      // another bee's daemon
      {.pid = 120,
       .parent = 500,
       .group = 120,
       .session = 120,
       .start_time = 14,
       .mark = {.instance = "inst1", .bee_id = "other"}},
      // the same bee id in another instance
      {.pid = 130,
       .parent = 500,
       .group = 130,
       .session = 130,
       .start_time = 15,
       .mark = {.instance = "inst2", .bee_id = "web"}},
      // an adopted process with no mark left
      {.pid = 140, .parent = 500, .group = 140, .session = 140, .start_time = 16, .mark = {}},
  };
  const struct {
    const char* name;
    TreeRoot root;
    std::set<int> expected;
  } cases[] = {
      {"root and marked", {.pid = 100, .start_time = 10, .mark = bee}, {100, 110, 111, 112}},
      // Here the marked root itself is found by its mark.
      {"root gone, marks still found", {.pid = 999, .start_time = 1, .mark = bee}, {100, 110, 111, 112}},
      {"no mark: the tree alone", {.pid = 100, .start_time = 10, .mark = {}}, {100}},
      {"a whole instance",
       {.pid = 0, .start_time = 0, .mark = {.instance = "inst1", .bee_id = ""}},
       {100, 110, 111, 112, 120}},
      {"a mark nobody carries", {.pid = 0, .start_time = 0, .mark = {.instance = "inst3", .bee_id = ""}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(process_tree_members(snapshot, c.root), c.expected) << c.name;
}

int parent_of(int pid) {
  std::string line;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
  const auto entry = parse_process_entry(line);
  return entry ? entry->parent : 0;
}

bool is_gone(int pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

// The reaper takes every ended child nobody waits for: the orphan a bee leaves (outside the
// program's session) and the grandchild of a double fork in the program's own session (as GIO
// leaves the handler of a link), which a reaper that left the program's own session alone kept
// as a zombie for good. It must take nothing else: a child the program's code started is waited
// for by its owner, and one that a library waits for through a pidfd (GLib's child watch) by that
// library, however late either gets to it; taking one would lose its exit status.
TEST(AdoptedReaper, ReapsWhatNobodyWaitsForAndLeavesEveryOtherChildToItsWaiter) {
  testing::become_subreaper();
  const testing::TempDir folder;
  const auto gate = folder.path() / "gate";
  ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);

  // A child of this program's code, a child a library watches by pidfd, and GLib's own.
  auto pty = Pty::open({.columns = 80, .rows = 24});
  ASSERT_TRUE(pty);
  auto root = pty->spawn({{"/bin/sh", "-c", "exit 5"}, std::nullopt, {}});
  ASSERT_TRUE(root) << root.error().text();
  const pid_t watched = ::fork();
  if (watched == 0) ::_exit(7);
  ASSERT_GT(watched, 0);
  const UniqueFd watch(static_cast<int>(::syscall(SYS_pidfd_open, watched, 0)));
  ASSERT_TRUE(watch);
  const char* glib_argv[] = {"/bin/sh", "-c", "exit 9", nullptr};
  GPid glib_child = 0;
  ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(glib_argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                            nullptr, &glib_child, nullptr));
  int glib_status = -1;
  // On the default context, which nothing iterates until the end of the test.
  g_child_watch_add(
      glib_child, [](GPid, int status, gpointer result) { *static_cast<int*>(result) = status; }, &glib_status);
  ASSERT_TRUE(testing::eventually(
      [&] {
        return testing::has_ended(static_cast<pid_t>(root->pid())) && testing::has_ended(watched) &&
               testing::has_ended(glib_child);
      },
      testing::kProcessPatience));

  // A bee's orphan, which ignores the hang-up its session gets when the root exits.
  auto bee_pty = Pty::open({.columns = 80, .rows = 24});
  ASSERT_TRUE(bee_pty);
  auto bee =
      bee_pty->spawn({{"/bin/sh", "-c", "trap '' HUP; (sh -c 'read x < \"" + gate.string() + "\"; exit 3' &); exit 5"},
                      std::nullopt,
                      {}});
  ASSERT_TRUE(bee) << bee.error().text();
  // A double fork in this session: the middle child is waited for at once, as GLib does.
  // The grandchild ends once the write end of its gate is closed.
  int report[2];
  int release[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  const pid_t middle = ::fork();
  if (middle == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::close(release[1]);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(4);
    }
    [[maybe_unused]] const auto written = ::write(report[1], &grandchild, sizeof grandchild);
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t grandchild = 0;
  ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::close(report[0]);
  ASSERT_EQ(::waitpid(middle, nullptr, 0), middle);

  int orphan = 0;
  ASSERT_TRUE(testing::eventually(
      [&] {
        for (const auto& entry : read_process_snapshot()) {
          const int bee_pid = static_cast<int>(bee->pid());
          if (entry.parent == ::getpid() && entry.pid != bee_pid && entry.session == bee_pid) orphan = entry.pid;
        }
        return orphan != 0 && parent_of(grandchild) == ::getpid();
      },
      testing::kProcessPatience));
  { std::ofstream(gate) << "go\n"; }
  ::close(release[1]);
  ::close(release[0]);
  // The grandchild is taken only once it has been a zombie for a while; by then the waiters' own
  // children, ended before it, had been left as zombies at least as long.
  EXPECT_TRUE(testing::eventually([&] { return is_gone(orphan) && is_gone(grandchild); }, testing::kProcessPatience));

  const auto exit = root->wait_without_reaping();
  ASSERT_TRUE(exit) << exit.error().text();
  EXPECT_EQ(exit->code, 5);
  root->reap();
  siginfo_t info{};
  ASSERT_EQ(::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(watch.get()), &info, WEXITED), 0);
  EXPECT_EQ(info.si_status, 7);
  while (glib_status < 0) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(WIFEXITED(glib_status));
  EXPECT_EQ(WEXITSTATUS(glib_status), 9);
  ASSERT_TRUE(bee->wait_without_reaping());
  bee->reap();
  EXPECT_FALSE(testing::has_zombie_child());
}

}  // namespace
}  // namespace marplune::platform
