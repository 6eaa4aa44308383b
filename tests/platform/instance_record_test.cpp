#include "platform/instance_record.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/ended_instance_cleanup.hpp"
#include "platform/process_tree.hpp"
#include "platform/pty.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace marplune::platform {
namespace {

namespace fs = std::filesystem;

std::string record_file_text(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

std::set<std::string> lock_files(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Only a lock nobody holds marks an ended instance; a running one (here, another record of this
// process: flock locks of two opens conflict as those of two processes do) is left alone.
TEST(InstanceRecord, OnlyInstancesWhoseLockCanBeTakenHaveEnded) {
  const testing::TempDir folder;
  const auto self = InstanceRecord::open(folder.path() / "instances");
  ASSERT_TRUE(self) << self.error().text();
  auto running = InstanceRecord::open(folder.path() / "instances");
  ASSERT_TRUE(running);
  EXPECT_NE((*self)->tag(), (*running)->tag());
  EXPECT_EQ(fs::status(folder.path() / "instances").permissions() & fs::perms::all, fs::perms::owner_all);
  folder.write("instances/0ended1.lock", "4321 99\nnot a root\n1 5\n4400 12\n");
  folder.write("instances/0ended2.lock", "");
  (*running)->record_root({.pid = 321, .start_time = 654});
  (*running)->record_root({.pid = 322, .start_time = 655});
  // Not a record: a name of another shape, and one still being made.
  folder.write("instances/Not-A-Tag.lock", "");
  folder.write("instances/abc.pending", "");

  std::map<std::string, std::vector<RecordedRoot>> cleaned;
  (*self)->clean_ended(
      [&](std::string_view tag, const std::vector<RecordedRoot>& roots) { cleaned.emplace(tag, roots); });
  EXPECT_EQ(cleaned,
            (std::map<std::string, std::vector<RecordedRoot>>{
                {"0ended1", {{.pid = 4321, .start_time = 99}, {.pid = 4400, .start_time = 12}}}, {"0ended2", {}}}));
  EXPECT_EQ(record_file_text(folder.path() / "instances" / ((*running)->tag() + ".lock")), "321 654\n322 655\n");
  EXPECT_EQ(
      lock_files(folder.path() / "instances"),
      (std::set<std::string>{(*self)->tag() + ".lock", (*running)->tag() + ".lock", "Not-A-Tag.lock", "abc.pending"}));

  // A record that ends cleanly takes its file with it.
  const std::string running_file = (*running)->tag() + ".lock";
  running->reset();
  EXPECT_FALSE(lock_files(folder.path() / "instances").contains(running_file));
}

std::string start_time_text(pid_t pid) {
  std::string line;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
  const auto entry = parse_process_entry(line);
  return entry ? std::to_string(entry->start_time) : std::string();
}

// What carries an instance's mark, by pid and start time.
std::set<std::pair<int, std::string>> marked(const std::string& instance) {
  std::set<std::pair<int, std::string>> found;
  for (const auto& entry : read_process_snapshot(MarkScope::every_process)) {
    if (entry.mark.instance == instance) found.emplace(entry.pid, std::to_string(entry.start_time));
  }
  return found;
}

// The instance's processes once its script has settled: the three sleeps and nothing else. The
// shells and `setsid` carry the mark too on their way, so three marked processes alone may still
// be the wrong three, the daemon not yet in its own session.
bool settled_into_sleeps(const std::string& instance) {
  const auto found = marked(instance);
  return found.size() == 3 && std::ranges::all_of(found, [](const auto& process) {
           std::ifstream comm("/proc/" + std::to_string(process.first) + "/comm");
           std::string name;
           return std::getline(comm, name) && name == "sleep";
         });
}

// A start kills what a killed instance left under its bees' roots, and nothing a user may still
// be using: not a process that left for a session of its own (a multiplexer's server, the shells
// of a terminal opened from a bee), not the program's own ancestors or session, whose shell may
// well carry the ended instance's mark.
TEST(EndedInstanceLeftovers, AreTheRootsSessionsAndNeverTheProgramsOwnLine) {
  const ProcessSnapshot left = {
      // a root still running
      {.pid = 100, .parent = 1, .group = 100, .session = 100, .start_time = 10},
      // a job in its session
      {.pid = 101, .parent = 100, .group = 101, .session = 100, .start_time = 11},
      // a daemon it left in a session of its own
      {.pid = 102, .parent = 1, .group = 102, .session = 102, .start_time = 12},
      // a shell that daemon opened for the user
      {.pid = 103, .parent = 102, .group = 103, .session = 103, .start_time = 13},
      // what outlived a root that has gone
      {.pid = 201, .parent = 1, .group = 201, .session = 200, .start_time = 21},
      // someone else now holding a gone root's number
      {.pid = 250, .parent = 1, .group = 250, .session = 250, .start_time = 99},
      // and that someone's session
      {.pid = 251, .parent = 250, .group = 251, .session = 250, .start_time = 100},
      // the user's terminal shell
      {.pid = 800, .parent = 1, .group = 800, .session = 800, .start_time = 80},
  };
  const std::vector<RecordedRoot> roots = {
      {.pid = 100, .start_time = 10}, {.pid = 200, .start_time = 20}, {.pid = 250, .start_time = 25}};
  const struct {
    const char* name;
    ProcessSnapshot program;  // the program (900) and the line it was started from
    std::set<int> expected;
  } cases[] = {
      {"started from the user's shell",
       {{.pid = 900, .parent = 800, .group = 900, .session = 800, .start_time = 90}},
       {100, 101, 201}},
      {"started from a process left in a root's session",
       {{.pid = 202, .parent = 1, .group = 202, .session = 200, .start_time = 22},
        {.pid = 900, .parent = 202, .group = 202, .session = 200, .start_time = 90}},
       {100, 101}},
      {"started in a session of its own by a process left in a root's",
       {{.pid = 202, .parent = 1, .group = 202, .session = 200, .start_time = 22},
        {.pid = 900, .parent = 202, .group = 900, .session = 900, .start_time = 90}},
       {100, 101, 201}},
      {"started from the daemon's shell",
       {{.pid = 900, .parent = 103, .group = 900, .session = 103, .start_time = 90}},
       {100, 101, 201}},
  };
  for (const auto& c : cases) {
    ProcessSnapshot snapshot = left;
    snapshot.insert(snapshot.end(), c.program.begin(), c.program.end());
    EXPECT_EQ(ended_instance_leftovers(snapshot, roots, 900), c.expected) << c.name;
  }
}

// After a crash nothing of the instance is left to kill its bees: the next start kills what is
// still in the sessions of the ended instance's recorded roots, leaves a daemon that made a
// session of its own, and keeps everything of an instance still running.
TEST(EndedInstanceCleanup, KillsWhatIsLeftInTheEndedRootsSessionsAndNothingElse) {
  const testing::TempDir folder;
  const auto self = InstanceRecord::open(folder.path());
  ASSERT_TRUE(self);
  const auto running = InstanceRecord::open(folder.path());
  ASSERT_TRUE(running);
  const std::string ended_tag = "0crashed" + std::to_string(::getpid());

  // Each leaves a daemon in a session of its own and a job in the root's, whose shell sleeps on.
  const std::string script = "(setsid sh -c 'exec sleep 901' &); sleep 903 & exec sleep 902";
  std::vector<Pty> terminals;
  std::vector<Child> roots;
  for (const auto& tag : {ended_tag, (*running)->tag()}) {
    auto pty = Pty::open({.columns = 80, .rows = 24});
    ASSERT_TRUE(pty);
    auto root =
        pty->spawn({{"/bin/sh", "-c", script},
                    std::nullopt,
                    {{"PATH", "/usr/bin:/bin"}, {std::string(kInstanceVariable), tag}, {"MARPLUNE_BEE_ID", "b"}}});
    ASSERT_TRUE(root) << root.error().text();
    terminals.push_back(std::move(*pty));
    roots.push_back(std::move(*root));
  }
  ASSERT_TRUE(testing::eventually([&] { return settled_into_sleeps(ended_tag); }, testing::kProcessPatience));
  ASSERT_TRUE(testing::eventually([&] { return settled_into_sleeps((*running)->tag()); }, testing::kProcessPatience));
  const auto ended_root = read_tree_root(roots[0].pid());
  ASSERT_TRUE(ended_root);
  folder.write(ended_tag + ".lock",
               std::to_string(ended_root->pid) + " " + std::to_string(ended_root->start_time) + "\n");
  const auto kept = marked((*running)->tag());
  std::set<std::pair<int, std::string>> victims;
  std::set<std::pair<int, std::string>> daemon;
  const auto snapshot = read_process_snapshot();
  for (const auto& process : marked(ended_tag)) {
    const auto listed = std::ranges::find(snapshot, process.first, &ProcessEntry::pid);
    ASSERT_NE(listed, snapshot.end());
    (listed->session == ended_root->pid ? victims : daemon).insert(process);
  }
  ASSERT_EQ(victims.size(), 2u);
  ASSERT_EQ(daemon.size(), 1u);

  clean_up_ended_instances(**self, {"/nonexistent/mountinfo", "/nonexistent/cgroup"});
  EXPECT_TRUE(testing::eventually(
      [&] {
        return std::ranges::all_of(victims, [](const auto& victim) {
          return testing::has_ended(victim.first) || start_time_text(victim.first) != victim.second;
        });
      },
      testing::kProcessPatience));
  for (const auto& [pid, start] : daemon) EXPECT_FALSE(testing::has_ended(pid));
  EXPECT_EQ(marked((*running)->tag()), kept);
  EXPECT_FALSE(fs::exists(folder.path() / (ended_tag + ".lock")));
  EXPECT_TRUE(fs::exists(folder.path() / ((*running)->tag() + ".lock")));

  for (const auto& tag : {ended_tag, (*running)->tag()}) {
    stop_process_tree(TreeRoot{.pid = 0, .start_time = 0, .mark = {.instance = tag, .bee_id = {}}},
                      MarkScope::every_process)
        .kill();
  }
  roots.clear();
}

}  // namespace
}  // namespace marplune::platform
