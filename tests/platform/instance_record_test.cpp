#include "platform/instance_record.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "platform/ended_instance_cleanup.hpp"
#include "platform/process_tree.hpp"
#include "platform/pty.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace marplune::platform {
namespace {

namespace fs = std::filesystem;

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
  folder.write("instances/0ended1.lock", "");
  folder.write("instances/0ended2.lock", "");
  // Not a record: a name of another shape, and one still being made.
  folder.write("instances/Not-A-Tag.lock", "");
  folder.write("instances/abc.pending", "");

  std::vector<std::string> cleaned;
  (*self)->clean_ended([&](std::string_view tag) { cleaned.emplace_back(tag); });
  std::ranges::sort(cleaned);
  EXPECT_EQ(cleaned, (std::vector<std::string>{"0ended1", "0ended2"}));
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

// After a crash nothing of the instance is left to kill its bees: the next start finds every
// process still carrying the ended instance's mark, wherever its parents have gone, and kills it,
// while an instance still running keeps all of its own.
TEST(EndedInstanceCleanup, KillsEverythingAnEndedInstanceLeftAndNothingOfARunningOne) {
  const testing::TempDir folder;
  const auto self = InstanceRecord::open(folder.path());
  ASSERT_TRUE(self);
  const auto running = InstanceRecord::open(folder.path());
  ASSERT_TRUE(running);
  const std::string ended_tag = "0crashed" + std::to_string(::getpid());
  folder.write(ended_tag + ".lock", "");

  // Each leaves a daemon in a session of its own and keeps one process in the tree.
  const std::string script = "(setsid sh -c 'exec sleep 901' &); exec sleep 902";
  std::vector<Pty> terminals;
  std::vector<Child> roots;
  for (const auto& tag : {ended_tag, (*running)->tag()}) {
    auto pty = Pty::open({80, 24});
    ASSERT_TRUE(pty);
    auto root =
        pty->spawn({{"/bin/sh", "-c", script},
                    std::nullopt,
                    {{"PATH", "/usr/bin:/bin"}, {std::string(kInstanceVariable), tag}, {"MARPLUNE_BEE_ID", "b"}}});
    ASSERT_TRUE(root) << root.error().text();
    terminals.push_back(std::move(*pty));
    roots.push_back(std::move(*root));
  }
  ASSERT_TRUE(testing::eventually([&] { return marked(ended_tag).size() == 2; }, testing::kProcessPatience));
  ASSERT_TRUE(testing::eventually([&] { return marked((*running)->tag()).size() == 2; }, testing::kProcessPatience));
  const auto victims = marked(ended_tag);
  const auto kept = marked((*running)->tag());

  clean_up_ended_instances(**self, {"/nonexistent/mountinfo", "/nonexistent/cgroup"});
  EXPECT_TRUE(testing::eventually(
      [&] {
        return std::ranges::all_of(victims, [](const auto& victim) {
          return testing::has_ended(victim.first) || start_time_text(victim.first) != victim.second;
        });
      },
      testing::kProcessPatience));
  EXPECT_EQ(marked((*running)->tag()), kept);
  EXPECT_FALSE(fs::exists(folder.path() / (ended_tag + ".lock")));
  EXPECT_TRUE(fs::exists(folder.path() / ((*running)->tag() + ".lock")));

  // What the running instance has is ended the usual way.
  stop_process_tree(TreeRoot{0, 0, {(*running)->tag(), {}}}, MarkScope::every_process).kill();
  roots.clear();
}

}  // namespace
}  // namespace marplune::platform
