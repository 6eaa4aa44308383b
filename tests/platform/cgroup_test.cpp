#include "platform/cgroup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "common/unique_fd.hpp"
#include "platform/ended_instance_cleanup.hpp"
#include "platform/instance_record.hpp"
#include "platform/process_tree.hpp"
#include "platform/pty.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace marplune::platform {
namespace {

namespace fs = std::filesystem;

// Real processes run slowly under the sanitizers; still, no wait here is unbounded.

std::string file_text(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(Cgroup, ReadsTheV2GroupOfAProcess) {
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.scope\n",
       "/user.slice/user-1000.slice/user@1000.service/app.slice/x.scope"},
      // Hybrid layout: the v1 hierarchies come first and are not ours to use.
      {"9:name=systemd:/\n4:memory:/process_api/d4b9\n0::/\n", "/"},
      {"4:memory:/a\n1:cpu:/\n", std::nullopt},
      {"", std::nullopt},
      {"0::relative\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cgroup2_group_of(c.text), c.expected) << c.text;
}

TEST(Cgroup, FindsTheGroupsFolderUnderTheCgroup2MountThatShowsIt) {
  const std::string v1 = "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
  const std::string hybrid = v1 + "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  const std::string unified = "29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
  // A container that sees only a part of the hierarchy, at a mount point with a blank in it.
  const std::string partial = "50 40 0:26 /user.slice /my\\040groups rw - cgroup2 cgroup2 rw\n";
  const struct {
    const char* name;
    std::string mountinfo;
    std::string group;
    std::optional<fs::path> expected;
  } cases[] = {
      {.name = "hybrid, root group", .mountinfo = hybrid, .group = "/", .expected = "/sys/fs/cgroup/unified"},
      {.name = "unified, a user's scope",
       .mountinfo = unified,
       .group = "/user.slice/u.scope",
       .expected = "/sys/fs/cgroup/user.slice/u.scope"},
      {.name = "mount of a part",
       .mountinfo = partial,
       .group = "/user.slice/u.scope",
       .expected = "/my groups/u.scope"},
      {.name = "mount of a part, its own root", .mountinfo = partial, .group = "/user.slice", .expected = "/my groups"},
      {.name = "group outside the mounted part",
       .mountinfo = partial,
       .group = "/user.slice2/u.scope",
       .expected = std::nullopt},
      {.name = "no cgroup2 mount", .mountinfo = v1, .group = "/", .expected = std::nullopt},
      {.name = "empty", .mountinfo = "", .group = "/", .expected = std::nullopt},
      {.name = "cut line", .mountinfo = "41 31 0:38 / /x - ", .group = "/", .expected = std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cgroup2_folder(c.mountinfo, c.group), c.expected) << c.name;
}

TEST(Cgroup, NoGroupsWhereNoneIsDelegated) {
  const testing::TempDir folder;
  const auto own_root = folder.write("own-root", "0::/\n");
  const auto only_v1 = folder.write("only-v1", "4:memory:/a\n");
  const auto no_cgroup2 = folder.write("mountinfo-v1", "32 31 0:29 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n");
  // Plain folders named as the cgroup2 mount: one without "cgroup.procs", one that has such a file
  // but makes no cgroup of a folder made in it.
  const auto plain = folder.path() / "plain";
  const auto lookalike = folder.path() / "lookalike";
  fs::create_directories(plain);
  folder.write("lookalike/cgroup.procs", "");
  const auto names = [&](const fs::path& mount) {
    return folder.write("mountinfo-" + mount.filename().string(),
                        "41 31 0:38 / " + mount.string() + " rw - cgroup2 cgroup2 rw\n");
  };
  const struct {
    const char* name;
    BeeCgroups::Sources sources;
  } cases[] = {
      {"no cgroup2 mount", {no_cgroup2, own_root}},
      {"no cgroup2 group", {names(plain), only_v1}},
      {"missing files", {folder.path() / "none", folder.path() / "none"}},
      {"a plain folder", {names(plain), own_root}},
      {"a folder that is no cgroup", {names(lookalike), own_root}},
  };
  for (const auto& c : cases) EXPECT_EQ(BeeCgroups::open_delegated(c.sources), nullptr) << c.name;
  // Nothing is left behind where a group was tried and refused.
  EXPECT_TRUE(fs::is_empty(plain));
  EXPECT_EQ(std::distance(fs::directory_iterator(lookalike), fs::directory_iterator()), 1);
}

// A daemon that forked twice and leads a session of its own is in neither the tree nor the
// session of the process that started it; its group still holds it.
TEST(Cgroup, KillEndsADaemonThatLeftTheTreeAndTheSession) {
  const auto cgroups = BeeCgroups::open_delegated();
  if (!cgroups) GTEST_SKIP() << "no delegated cgroup v2 group here";
  const testing::TempDir folder;
  const auto pid_file = folder.path() / "daemon";
  const struct {
    const char* name;
    void (BeeCgroup::*kill)();
  } cases[] = {{"cgroup.kill", &BeeCgroup::kill}, {"signals", &BeeCgroup::kill_by_signals}};
  std::uint64_t serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pid_file);
    auto group = cgroups->make_bee_group(++serial);
    ASSERT_TRUE(group) << group.error().text();
    const fs::path group_folder = cgroups->folder() / ("bee-" + std::to_string(serial));
    ASSERT_TRUE(fs::is_directory(group_folder));
    auto pty = Pty::open({.columns = 80, .rows = 24});
    const std::string script = "setsid -f sh -c 'echo $$ > " + pid_file.string() + "; exec sleep 900'; exec sleep 900";
    auto child = pty->spawn({{"/bin/sh", "-c", script}, std::nullopt, {{"PATH", "/usr/bin:/bin"}}}, group->get());
    ASSERT_TRUE(child) << child.error().text();
    ASSERT_TRUE(testing::eventually([&] { return file_text(pid_file).ends_with('\n'); }, testing::kProcessPatience));
    const int daemon = std::stoi(file_text(pid_file));
    EXPECT_TRUE((*group)->holds(child->pid()));
    EXPECT_TRUE((*group)->holds(static_cast<std::uint32_t>(daemon)));

    ((**group).*c.kill)();
    EXPECT_EQ(child->wait_without_reaping()->code, 128 + SIGKILL);
    child->reap();
    EXPECT_TRUE(testing::eventually([&] { return testing::has_ended(daemon); }, testing::kProcessPatience));
    group->reset();
    EXPECT_FALSE(fs::exists(group_folder));
  }
}

// A group of this test's own below ours, which openings given `sources()` take for this process's
// group. Test programs run side by side, and each opening clears the ended instances' groups it
// finds beside its own: a fake ended instance made in the shared group could be cleared by another
// program while this test is still putting a process into it.
class PrivateParentGroup {
 public:
  PrivateParentGroup() {
    const auto own = cgroup2_group_of(file_text("/proc/self/cgroup"));
    const auto folder = own ? cgroup2_folder(file_text("/proc/self/mountinfo"), *own) : std::nullopt;
    if (!folder) return;
    const std::string name = "cgroup-test-" + std::to_string(::getpid());
    folder_ = *folder / name;
    fs::create_directory(folder_);
    own_cgroup_ = files_.write("cgroup", "0::" + (*own == "/" ? "" : *own) + "/" + name + "\n");
  }
  PrivateParentGroup(const PrivateParentGroup&) = delete;
  PrivateParentGroup& operator=(const PrivateParentGroup&) = delete;
  ~PrivateParentGroup() {
    if (!folder_.empty()) ::rmdir(folder_.c_str());
  }

  const fs::path& folder() const { return folder_; }
  BeeCgroups::Sources sources() const { return {"/proc/self/mountinfo", own_cgroup_}; }

 private:
  const testing::TempDir files_;
  fs::path folder_;
  fs::path own_cgroup_;
};

// A program that was killed outright leaves its groups behind, maybe with a bee's process still in
// one; a later start, whatever its data folder, kills what is left in its recorded roots' sessions
// and removes each ended instance's groups once empty. A running instance holds the lock on its
// group, which tells it apart even from another pid namespace, where its pid means nothing here;
// one made before groups were locked is told by its maker still running.
TEST(Cgroup, TheGroupsOfEndedInstancesAreRemovedAndThoseOfRunningOnesKept) {
  if (!BeeCgroups::open_delegated()) GTEST_SKIP() << "no delegated cgroup v2 group here";
  const PrivateParentGroup parent;
  ASSERT_TRUE(fs::is_directory(parent.folder()));
  const testing::TempDir records;
  const auto self = InstanceRecord::open(records.path());
  ASSERT_TRUE(self) << self.error().text();
  const auto running = BeeCgroups::open_delegated(parent.sources(), (*self)->tag());
  ASSERT_NE(running, nullptr);
  ASSERT_EQ(running->folder().parent_path(), parent.folder());
  const std::string ended_tag = "0000e0ded";
  // No process ever has these numbers: they lie above the kernel's limit for pids.
  const fs::path ended = parent.folder() / ("marplune-2147483600-1-" + ended_tag);
  const fs::path kept = parent.folder() / "marplune-2147483601-1-0e15e";
  // Of an instance recorded in another data folder, empty but for a bee's empty group.
  const fs::path elsewhere = parent.folder() / "marplune-2147483602-1-0e15e0";
  fs::create_directories(elsewhere / "bee-3");
  // The terminals stay open: closing one hangs up its sleeper.
  std::vector<Pty> terminals;
  std::vector<Child> members;
  for (const auto& group : {ended, kept}) {
    fs::create_directories(group / "bee-1");
    auto pty = Pty::open({.columns = 80, .rows = 24});
    ASSERT_TRUE(pty);
    auto member = pty->spawn({{"/bin/sleep", "900"}, std::nullopt, {}});
    ASSERT_TRUE(member);
    std::ofstream(group / "bee-1" / "cgroup.procs") << member->pid() << '\n';
    ASSERT_EQ(file_text(group / "bee-1" / "cgroup.procs"), std::to_string(member->pid()) + "\n");
    members.push_back(std::move(*member));
    terminals.push_back(std::move(*pty));
  }
  // The kept group's instance runs: it holds its group's lock. An empty group of an instance made
  // before groups were locked, whose maker still runs, stays too.
  const UniqueFd kept_lock(::open(kept.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(::flock(kept_lock.get(), LOCK_EX | LOCK_NB), 0);
  const auto maker = read_tree_root(members[1].pid());
  ASSERT_TRUE(maker);
  const fs::path older =
      parent.folder() / ("marplune-" + std::to_string(maker->pid) + "-" + std::to_string(maker->start_time) + "-0o1d");
  fs::create_directories(older);
  // The ended instance's record names its root: the member, which leads its terminal's session.
  const auto root = read_tree_root(members[0].pid());
  ASSERT_TRUE(root);
  records.write(ended_tag + ".lock", std::to_string(root->pid) + " " + std::to_string(root->start_time) + "\n");

  clean_up_ended_instances(**self, parent.sources());
  EXPECT_EQ(members[0].wait_without_reaping()->code, 128 + SIGKILL);
  members[0].reap();
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_FALSE(fs::exists(records.path() / (ended_tag + ".lock")));
  EXPECT_FALSE(testing::has_ended(static_cast<pid_t>(members[1].pid())));
  EXPECT_TRUE(fs::is_directory(kept / "bee-1"));
  EXPECT_TRUE(fs::is_directory(older));
  EXPECT_TRUE(fs::is_directory(running->folder()));

  members.clear();  // kills and reaps the kept one
  fs::remove(kept / "bee-1");
  fs::remove(kept);
  fs::remove(older);
}

}  // namespace
}  // namespace marplune::platform
