#include "process_manager/process_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <set>

#include "common/mcp_port_state.hpp"
#include "process_manager/bee_input.hpp"
#include "pty_bridge/output_reader.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"
#include "support/subreaper.hpp"
#include "support/temp_dir.hpp"

namespace marplune::process_manager {
namespace {

// Real processes run slowly under the sanitizers; still, no wait here is unbounded.
constexpr std::chrono::seconds kPatience{20};
bool eventually(const std::function<bool()>& condition) { return testing::eventually(condition, kPatience); }
using testing::RecordingChannel;
using testing::RecordingSink;

// Holds the auto-restart pause until the test opens it.
class GateSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    std::unique_lock lock(mutex_);
    ++sleeping_;
    last_ = duration;
    changed_.notify_all();
    changed_.wait_for(lock, kPatience, [&] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int sleeping() const {
    std::lock_guard lock(mutex_);
    return sleeping_;
  }
  std::chrono::milliseconds last() const {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int sleeping_ = 0;
  std::chrono::milliseconds last_{0};
};

class InstantSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds) override {}
};

project::BeeConfig command(std::string text) {
  project::BeeConfig config;
  config.command = std::move(text);
  return config;
}

bool process_exists(std::uint32_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Gone or a zombie nobody reaps: it runs no more.
bool has_ended(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  return line.substr(line.rfind(')') + 2, 1) == "Z";
}

std::size_t entries_in(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

class ProcessManagerTest : public ::testing::Test {
 public:
  std::shared_ptr<RecordingSink> events = std::make_shared<RecordingSink>();
  std::shared_ptr<Sleeper> sleeper = std::make_shared<InstantSleeper>();
  std::shared_ptr<McpPortState> port = std::make_shared<McpPortState>();
  pty_bridge::Environment captured;
  // None here: the process-tree rules alone; the cgroup fixture below sets one.
  std::shared_ptr<platform::BeeCgroups> cgroups;
  std::shared_ptr<ProcessManager> manager;

  void SetUp() override { manager = make_manager(); }
  void TearDown() override {
    manager.reset();
    EXPECT_TRUE(watchers_done());
  }

  std::shared_ptr<ProcessManager> make_manager() {
    return ProcessManager::create({.events = events,
                                   .sleeper = sleeper,
                                   .mcp_port = [port = port] { return port->port.load(); },
                                   .shell_environment = [this] { return captured; },
                                   .cgroups = cgroups});
  }

  BeeInfo spawn(const std::string& id, const std::string& text) {
    auto info = manager->spawn_without_channel(id, "name of " + id, command(text));
    EXPECT_TRUE(info) << info.error().text();
    return info.value_or(BeeInfo{});
  }
  bool shows(const std::string& id, const std::string& needle) {
    return eventually([&] {
      const auto output = manager->read_output(id, std::nullopt);
      return output && output->find(needle) != std::string::npos;
    });
  }
  bool reaches(const std::string& id, BeeStatus status) {
    return eventually([&] {
      const auto info = manager->get_info(id);
      return info && info->status == status;
    });
  }
  bool announced(const std::string& name) {
    return eventually([&] { return !events->named(name).empty(); });
  }
  // The detached watchers each hold the sleeper; once only the test and the registry hold it,
  // all have ended.
  bool watchers_done() {
    return eventually([&] { return sleeper.use_count() == (manager ? 2 : 1); });
  }
};

TEST_F(ProcessManagerTest, ExitsAreRecordedAndAnnounced) {
  const struct {
    const char* id;
    const char* script;
    BeeStatus status;
    std::int32_t code;
  } cases[] = {
      {"t/zero", "printf out; exit 0", BeeStatus::Stopped, 0},
      {"t/one", "printf out; exit 1", BeeStatus::Crashed, 1},
      {"t/term", "printf out; kill -TERM $$", BeeStatus::Crashed, 143},
  };
  for (const auto& c : cases) spawn(c.id, c.script);
  for (const auto& c : cases) {
    ASSERT_TRUE(reaches(c.id, c.status)) << c.id;
    const auto info = manager->get_info(c.id);
    EXPECT_EQ(info->exit_code, c.code) << c.id;
    EXPECT_EQ(info->pid, std::nullopt) << c.id;
    // The record keeps its output after the exit.
    EXPECT_TRUE(shows(c.id, "out")) << c.id;
    ASSERT_TRUE(announced(std::string("bee:status:") + c.id));
    EXPECT_EQ(events->named(std::string("bee:status:") + c.id).front().payload,
              std::string(R"({"beeId":")") + c.id + R"(","exitCode":)" + std::to_string(c.code) + R"(,"status":")" +
                  std::string(status_text(c.status)) + R"("})");
  }
  ASSERT_TRUE(watchers_done());
  EXPECT_TRUE(events->named("bee:auto-restart:t/zero").empty());
  ASSERT_EQ(events->named("bee:auto-restart:t/one").size(), 1u);
  EXPECT_EQ(events->named("bee:auto-restart:t/one").front().payload,
            R"({"beeId":"t/one","config":{"auto_restart":false,"auto_start":false,"command":"printf out; exit 1",)"
            R"("env":{},"group":null,"restart_when_changed":[],"type":"command","working_dir":null},)"
            R"("name":"name of t/one"})");
  EXPECT_EQ(events->named("bee:auto-restart:t/term").size(), 1u);
}

TEST_F(ProcessManagerTest, BeeRunsOnATerminalWithItsLayeredEnvironment) {
  captured = {{"FROM_SHELL", "captured"}, {"OVERRIDDEN", "captured"}};
  port->port = 4567;
  auto config = command(
      "test -t 0 && test -t 1 && echo \"vars:$TERM:$COLORTERM:$MARPLUNE_BEE_ID:$MARPLUNE_PORT:"
      "$FROM_SHELL:$OVERRIDDEN:$PWD\"");
  config.env = {{"OVERRIDDEN", "bee"}, {"MARPLUNE_BEE_ID", "not/me"}, {"TERM", "dumb"}};
  config.working_dir = "/usr";
  config.group = "tools";
  const auto info = manager->spawn_without_channel("t/env", "Env", config);
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ(info->working_dir, "/usr");
  EXPECT_EQ(info->group, "tools");
  EXPECT_EQ(info->command, config.command);
  EXPECT_EQ(info->status, BeeStatus::Running);
  EXPECT_TRUE(info->pid);
  EXPECT_TRUE(shows("t/env", "vars:xterm-256color:truecolor:t/env:4567:captured:bee:/usr\r\n"));

  // A port the bee's own configuration sets is the user's choice, not overwritten by ours.
  auto own_port = command("echo \"port:[$MARPLUNE_PORT]\"");
  own_port.env = {{"MARPLUNE_PORT", "9999"}};
  ASSERT_TRUE(manager->spawn_without_channel("t/own-port", "Own port", own_port));
  EXPECT_TRUE(shows("t/own-port", "port:[9999]"));

  // Without a bound server there is no port to hand on.
  port->port = 0;
  spawn("t/no-port", "echo \"port:[$MARPLUNE_PORT]\"");
  EXPECT_TRUE(shows("t/no-port", "port:[]"));
}

TEST_F(ProcessManagerTest, ResizeReachesTheBee) {
  spawn("t/size", "stty size; read line; stty size");
  ASSERT_TRUE(shows("t/size", "24 80"));
  ASSERT_TRUE(manager->resize("t/size", 100, 40));
  ASSERT_TRUE(manager->write("t/size", "\n"));
  EXPECT_TRUE(shows("t/size", "40 100"));
}

// The shell catches SIGINT until it has exec'd its last command, and a Ctrl+C it takes in that
// window is lost; so the byte is sent only once sleep itself holds the terminal.
TEST_F(ProcessManagerTest, CtrlCInterruptsTheForegroundProgram) {
  const auto bee = spawn("t/sleep", "exec sleep 60");
  ASSERT_TRUE(bee.pid);
  ASSERT_TRUE(eventually([&] {
    std::ifstream comm("/proc/" + std::to_string(*bee.pid) + "/comm");
    std::string name;
    return std::getline(comm, name) && name == "sleep";
  }));
  ASSERT_TRUE(manager->write("t/sleep", "\x03"));
  ASSERT_TRUE(reaches("t/sleep", BeeStatus::Crashed));
  EXPECT_EQ(manager->get_info("t/sleep")->exit_code, 128 + SIGINT);
}

// Each of these exits before its spawn returns; an exit must still be recorded even when the
// watcher sees it before the record could have been inserted.
TEST_F(ProcessManagerTest, TwoHundredInstantExitsAreAllRecordedStopped) {
  for (int i = 0; i < 200; ++i) spawn("t/instant-" + std::to_string(i), "exit 0");
  EXPECT_TRUE(eventually([&] {
    const auto bees = manager->list();
    return bees.size() == 200 &&
           std::ranges::all_of(bees, [](const BeeInfo& bee) { return bee.status == BeeStatus::Stopped; });
  }));
  EXPECT_TRUE(manager->running_pids().empty());
  EXPECT_TRUE(eventually([&] { return events->events().size() == 200; }));
}

TEST_F(ProcessManagerTest, RespawnKillsTheOldTreeAndItsWatcherStaysSilent) {
  const auto old_bee = spawn("t/again", "sleep 300 & echo \"child:$!\"; wait");
  ASSERT_TRUE(shows("t/again", "\r\n"));
  std::smatch match;
  const std::string output = *manager->read_output("t/again", std::nullopt);
  ASSERT_TRUE(std::regex_search(output, match, std::regex("child:(\\d+)")));
  const auto old_child = static_cast<std::uint32_t>(std::stoul(match[1]));

  const auto new_bee = spawn("t/again", "exec sleep 300");
  // The kill is sent before the respawn returns; the killed process still needs a turn on a CPU
  // to end, which a loaded machine may give it only later.
  EXPECT_TRUE(eventually([&] { return has_ended(old_child); }));
  // The old root is our own child: gone from /proc only once its watcher has reaped it, which
  // happens after the watcher decided whether to announce anything.
  EXPECT_TRUE(eventually([&] { return !process_exists(*old_bee.pid); }));
  EXPECT_TRUE(events->named("bee:status:t/again").empty());
  const auto bees = manager->list();
  ASSERT_EQ(bees.size(), 1u);
  EXPECT_EQ(bees.front().pid, new_bee.pid);
  EXPECT_EQ(bees.front().status, BeeStatus::Running);
  EXPECT_EQ(manager->read_output("t/again", std::nullopt)->find("child:"), std::string::npos);
}

TEST_F(ProcessManagerTest, KillRemovesTheBeeAndAnnouncesItStoppedKnownOrNot) {
  const auto bee = spawn("t/victim", "exec sleep 300");
  manager->kill("t/victim");
  manager->kill("t/never-spawned");
  EXPECT_EQ(manager->get_info("t/victim").error().text(), "Process not found: t/victim");
  EXPECT_TRUE(eventually([&] { return !process_exists(*bee.pid); }));
  ASSERT_TRUE(watchers_done());
  const std::vector<RecordingSink::Event> expected = {
      {"bee:status:t/victim", R"({"beeId":"t/victim","exitCode":null,"status":"stopped"})"},
      {"bee:status:t/never-spawned", R"({"beeId":"t/never-spawned","exitCode":null,"status":"stopped"})"},
  };
  EXPECT_EQ(events->events(), expected);
}

TEST_F(ProcessManagerTest, AttachReturnsTheBufferedOutputAndStreamsTheRest) {
  spawn("t/attach", "printf before; read line; printf after; read line; printf last; sleep 60");
  ASSERT_TRUE(shows("t/attach", "before"));
  auto first = std::make_shared<RecordingChannel>();
  EXPECT_EQ(*manager->attach_channel("t/attach", first), "before");
  ASSERT_TRUE(manager->write("t/attach", "\n"));
  ASSERT_TRUE(eventually([&] { return first->received().ends_with("after"); }));

  auto second = std::make_shared<RecordingChannel>();
  EXPECT_EQ(*manager->attach_channel("t/attach", second), "before\r\nafter");
  ASSERT_TRUE(manager->write("t/attach", "\n"));
  ASSERT_TRUE(eventually([&] { return second->received() == "\r\nlast"; }));
  EXPECT_EQ(first->received(), "\r\nafter");
  EXPECT_EQ(first.use_count(), 1) << "the replaced channel is released";
}

TEST_F(ProcessManagerTest, SpawnWithAChannelStreamsFromTheFirstByte) {
  auto channel = std::make_shared<RecordingChannel>();
  const auto info = manager->spawn("t/pane", "Pane", command("printf hello"), false, channel);
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_TRUE(eventually([&] { return channel->received() == "hello"; }));
}

// Output kept only in the pane was gone at the next replay: each run of a restarting bee lives in
// the buffer, the separator between runs, and only when the run before has ended.
TEST_F(ProcessManagerTest, ASpawnWithASeparatorGoesOnFromTheEndedRunsOutput) {
  const auto run = [&](const char* text, std::string_view separator) {
    auto channel = std::make_shared<RecordingChannel>();
    const auto info = manager->spawn("t/runs", "Runs", command(text), false, channel, separator);
    EXPECT_TRUE(info) << info.error().text();
    return channel;
  };
  // Each run is restarted once it has crashed and its output was read, as a restart 2 s on finds it.
  run("printf one; exit 3", "");
  ASSERT_TRUE(reaches("t/runs", BeeStatus::Crashed) && shows("t/runs", "one"));
  run("printf two; exit 3", "|sep|");
  ASSERT_TRUE(reaches("t/runs", BeeStatus::Crashed) && shows("t/runs", "two"));
  const auto third = run("printf three; exec sleep 300", "|sep|");
  ASSERT_TRUE(shows("t/runs", "three"));
  EXPECT_EQ(*manager->read_output("t/runs", std::nullopt), "one|sep|two|sep|three");
  EXPECT_TRUE(eventually([&] { return third->received() == "|sep|three"; }));

  // A run that still goes on is replaced, not continued; without a separator nothing is kept.
  run("printf four; exec sleep 300", "|sep|");
  ASSERT_TRUE(shows("t/runs", "four"));
  EXPECT_EQ(*manager->read_output("t/runs", std::nullopt), "four");
  manager->kill("t/runs");
  run("printf five; exit 3", "");
  ASSERT_TRUE(reaches("t/runs", BeeStatus::Crashed) && shows("t/runs", "five"));
  run("printf six; exec sleep 300", "");
  ASSERT_TRUE(shows("t/runs", "six"));
  EXPECT_EQ(*manager->read_output("t/runs", std::nullopt), "six");
}

TEST_F(ProcessManagerTest, InteractiveBeeRunsTheNamedShellWithItsWords) {
  auto channel = std::make_shared<RecordingChannel>();
  ASSERT_TRUE(manager->spawn("t/shell", "Shell", command("/bin/sh -i"), true, channel));
  ASSERT_TRUE(manager->write("t/shell", "case $- in *i*) echo \"interactive $0\";; esac\n"));
  EXPECT_TRUE(shows("t/shell", "interactive /bin/sh")) << *manager->read_output("t/shell", std::nullopt);
}

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

TEST_F(ProcessManagerTest, EachBeeHasANamedReaderWriterAndExitWatcher) {
  spawn("t/n", "exec sleep 300");
  // Each thread names itself as it starts.
  EXPECT_TRUE(eventually([&] {
    const auto names = thread_names();
    return std::ranges::count(names, "pty-read-t/n") == 1 && std::ranges::count(names, "pty-write-t/n") == 1 &&
           std::ranges::count(names, "child-watch-t/n") == 1;
  }));
  manager->kill("t/n");
  EXPECT_TRUE(eventually([&] {
    const auto names = thread_names();
    return std::ranges::count(names, "pty-read-t/n") == 0 && std::ranges::count(names, "pty-write-t/n") == 0;
  }));
  EXPECT_TRUE(watchers_done());
}

// Event names refuse blanks: such a bee's exit is recorded but cannot be announced.
TEST_F(ProcessManagerTest, BeeWhoseIdCannotNameAnEventIsStillRecorded) {
  spawn("t/with blank", "exit 1");
  EXPECT_TRUE(reaches("t/with blank", BeeStatus::Crashed));
  EXPECT_TRUE(watchers_done());
  EXPECT_TRUE(events->events().empty());
}

TEST_F(ProcessManagerTest, UnknownIdsAreProcessNotFound) {
  const std::string id = "t/nobody home";
  auto channel = std::make_shared<RecordingChannel>();
  const std::string expected = "Process not found: " + id;
  EXPECT_EQ(manager->get_info(id).error().text(), expected);
  EXPECT_EQ(manager->write(id, "x").error().text(), expected);
  EXPECT_EQ(manager->resize(id, 10, 10).error().text(), expected);
  EXPECT_EQ(manager->read_output(id, std::nullopt).error().text(), expected);
  EXPECT_EQ(manager->attach_channel(id, channel).error().text(), expected);
  EXPECT_EQ(channel.use_count(), 1) << "the refused channel is kept nowhere";
  manager->remove_and_kill(id);
  EXPECT_TRUE(manager->list().empty());
  EXPECT_TRUE(manager->running_pids().empty());
}

TEST_F(ProcessManagerTest, FailedSpawnsRegisterNothingAndLeaveNoProcess) {
  const struct {
    const char* command;
    const char* expected;
  } cases[] = {
      {"   ", "PTY error: An interactive bee needs a command naming its shell"},
      {"no-such-shell-anywhere -l",
       "PTY error: Failed to start no-such-shell-anywhere: No such file or directory (os error 2)"},
  };
  ASSERT_TRUE(watchers_done());
  for (const auto& c : cases) {
    const auto before = entries_in("/proc/self/task");
    auto channel = std::make_shared<RecordingChannel>();
    const auto info = manager->spawn("t/failed", "Failed", command(c.command), true, channel);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text(), c.expected);
    EXPECT_TRUE(manager->list().empty());
    EXPECT_EQ(channel.use_count(), 1);
    EXPECT_LE(entries_in("/proc/self/task"), before);
  }
}

TEST_F(ProcessManagerTest, RunningPidsHoldOnlyRunningBees) {
  const auto running = spawn("t/running", "exec sleep 300");
  spawn("t/done", "exit 0");
  ASSERT_TRUE(reaches("t/done", BeeStatus::Stopped));
  const std::unordered_map<std::string, std::uint32_t> expected = {{"t/running", *running.pid}};
  EXPECT_EQ(manager->running_pids(), expected);
  EXPECT_EQ(manager->list().size(), 2u);
}

TEST_F(ProcessManagerTest, NoDescriptorOrThreadLeaksOverManySpawnsAndKills) {
  // One round first, so lazily made process-wide state does not count as a leak.
  spawn("t/cycle", "exec sleep 300");
  manager->kill("t/cycle");
  ASSERT_TRUE(watchers_done());
  const auto descriptors = entries_in("/proc/self/fd");
  const auto threads = entries_in("/proc/self/task");
  for (int i = 0; i < 100; ++i) {
    spawn("t/cycle", i % 2 == 0 ? "exec sleep 300" : "sleep 300 & sleep 300");
    manager->kill("t/cycle");
  }
  // At most as many as before: a descriptor of the warm-up round may still have been closing then.
  EXPECT_TRUE(eventually([&] { return entries_in("/proc/self/task") <= threads; }));
  EXPECT_TRUE(eventually([&] { return entries_in("/proc/self/fd") <= descriptors; }));
}

// The live processes whose environment names the bee, by the program each runs. Every process a
// bee starts inherits MARPLUNE_BEE_ID, whichever session or parent it ends up with.
std::multiset<std::string> programs_of_bee(const std::string& bee_id) {
  const std::string marker = "MARPLUNE_BEE_ID=" + bee_id + '\0';
  std::multiset<std::string> programs;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string text = testing::environment_block(entry.path());
    if (text.find(marker) != 0 && text.find('\0' + marker) == std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) programs.insert(name);
  }
  return programs;
}

// Unique to this run, so another suite running at the same time cannot be taken for our bee.
std::string bee_id_of_this_run(const std::string& name) { return "t/" + name + "-" + std::to_string(::getpid()); }

// The shell dies of the Ctrl+C and its children pass to init; a child that leads a session of its
// own was then part of nobody's tree any more and outlived the kill. Every kill must leave nothing.
void expect_no_escape_from_a_shell_dying_of_ctrl_c(ProcessManagerTest& test, const std::string& id) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    test.spawn(id, "sleep 900 & setsid sleep 901 & sh -c 'sleep 902 & wait' & wait");
    ASSERT_TRUE(eventually([&] { return programs_of_bee(id).count("sleep") == 3; }));
    test.manager->kill(id);
    ASSERT_TRUE(eventually([&] { return programs_of_bee(id).empty(); })) << programs_of_bee(id).size();
  }
}

// Once the root has exited its pid is cleared, yet a job it left running in its session is still
// the bee's and must end with it.
void expect_the_session_job_dies_after_its_root(ProcessManagerTest& test, const std::string& id) {
  // The job ignores the hang-up that the session leader's exit sends.
  test.spawn(id, "trap '' HUP; sleep 903 & echo started");
  ASSERT_TRUE(test.reaches(id, BeeStatus::Stopped));
  ASSERT_TRUE(eventually([&] { return programs_of_bee(id).count("sleep") == 1; }));
  test.manager->kill(id);
  EXPECT_TRUE(eventually([&] { return programs_of_bee(id).empty(); }));
}

TEST_F(ProcessManagerTest, KillLeavesNothingOfATreeWhoseShellDiesOfTheCtrlC) {
  expect_no_escape_from_a_shell_dying_of_ctrl_c(*this, bee_id_of_this_run("escape"));
}

TEST_F(ProcessManagerTest, KillEndsTheSessionAJobKeepsAfterTheRootExited) {
  expect_the_session_job_dies_after_its_root(*this, bee_id_of_this_run("orphaned-job"));
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Where the service manager delegates a cgroup, each bee gets one and is killed through it.
class CgroupKillTest : public ProcessManagerTest {
 protected:
  void SetUp() override {
    cgroups = platform::BeeCgroups::open_delegated();
    if (!cgroups) GTEST_SKIP() << "no delegated cgroup v2 group here";
    ProcessManagerTest::SetUp();
  }
  // A group's folder always holds its control files; a bee's group is a folder in it.
  bool no_bee_group_left() const {
    return std::ranges::none_of(std::filesystem::directory_iterator(cgroups->folder()),
                                [](const auto& entry) { return entry.is_directory(); });
  }
};

TEST_F(CgroupKillTest, KillLeavesNothingOfATreeWhoseShellDiesOfTheCtrlC) {
  expect_no_escape_from_a_shell_dying_of_ctrl_c(*this, bee_id_of_this_run("cgroup-escape"));
  EXPECT_TRUE(no_bee_group_left());
}

TEST_F(CgroupKillTest, KillEndsTheSessionAJobKeepsAfterTheRootExited) {
  expect_the_session_job_dies_after_its_root(*this, bee_id_of_this_run("cgroup-orphaned-job"));
  EXPECT_TRUE(no_bee_group_left());
}

// A daemon that forked twice and started a session of its own is no descendant and in no session
// of the bee: the tree rules cannot find it, the bee's cgroup still holds it.
TEST_F(CgroupKillTest, KillEndsADaemonThatLeftTheTreeAndTheSession) {
  const std::string id = bee_id_of_this_run("cgroup-daemon");
  for (const char* script : {"setsid -f sh -c 'exec sleep 904'; exec sleep 905",
                             // The root's exit hangs up its terminal; the daemon, ignoring that,
                             // can end only by the kill.
                             "trap '' HUP; setsid -f sh -c 'exec sleep 904'; echo started"}) {
    SCOPED_TRACE(script);
    spawn(id, script);
    ASSERT_TRUE(eventually([&] { return programs_of_bee(id).count("sleep") >= 1; }));
    ASSERT_TRUE(eventually([&] { return programs_of_bee(id).count("sh") == 0; }));
    EXPECT_FALSE(no_bee_group_left());
    manager->kill(id);
    EXPECT_TRUE(eventually([&] { return programs_of_bee(id).empty(); })) << programs_of_bee(id).size();
    EXPECT_TRUE(no_bee_group_left());
  }
}

// A bee's process may move itself into any other group it may write to; the group's kill alone
// then missed it. Orphaned, in a session of its own and outside the bee's group, it still carries
// the bee's mark, by which the kill finds it as it does without a cgroup.
TEST_F(CgroupKillTest, KillEndsAMarkedProcessThatMovedItselfIntoAnotherGroup) {
  // The program is the subreaper of its bees' orphans, as the leaver is one.
  testing::become_subreaper();
  const std::string id = bee_id_of_this_run("cgroup-leaver");
  const auto elsewhere = cgroups->folder().parent_path() / ("leaver-" + std::to_string(::getpid()));
  std::error_code made;
  if (!std::filesystem::create_directory(elsewhere, made) || made) GTEST_SKIP() << "no group can be made beside ours";
  spawn(id, "(setsid sh -c 'echo $$ > \"" + (elsewhere / "cgroup.procs").string() +
                "\" && exec sleep 908' &); exec sleep 909");
  ASSERT_TRUE(eventually([&] { return programs_of_bee(id).count("sleep") == 2; }));
  ASSERT_TRUE(eventually([&] { return !file_text(elsewhere / "cgroup.procs").empty(); }));
  manager->kill(id);
  EXPECT_TRUE(eventually([&] { return programs_of_bee(id).empty(); })) << programs_of_bee(id).size();
  EXPECT_TRUE(no_bee_group_left());
  EXPECT_TRUE(eventually([&] { return ::rmdir(elsewhere.c_str()) == 0; }));
}

TEST_F(CgroupKillTest, ReleasingTheRegistryRemovesEveryGroup) {
  const std::string id = bee_id_of_this_run("cgroup-release");
  spawn(id, "setsid -f sh -c 'exec sleep 906'; exec sleep 907");
  ASSERT_TRUE(eventually([&] { return programs_of_bee(id).count("sleep") == 2; }));
  const auto program_group = cgroups->folder();
  manager.reset();
  EXPECT_TRUE(eventually([&] { return programs_of_bee(id).empty(); }));
  EXPECT_TRUE(no_bee_group_left());
  cgroups.reset();
  EXPECT_FALSE(std::filesystem::exists(program_group));
}

// A bee that copies its input into `out` once the test opens `gate` (a FIFO), and stays deaf until
// then; the terminal's input is raw, so every byte arrives as written.
std::string gated_copy(const std::filesystem::path& gate, const std::filesystem::path& out) {
  return "stty raw -echo; echo ready; : < '" + gate.string() + "'; exec cat > '" + out.string() + "'";
}

std::filesystem::path make_gate(const testing::TempDir& folder) {
  const auto gate = folder.path() / "gate";
  EXPECT_EQ(::mkfifo(gate.c_str(), 0600), 0);
  return gate;
}

// Opening the FIFO for writing waits for the bee to open it; closing it lets the bee go on.
void open_gate(const std::filesystem::path& gate) { std::ofstream(gate).close(); }

class InputTest : public ProcessManagerTest {
 protected:
  static constexpr std::size_t kChunk = 64 * 1024;

  // Writes distinct chunks to a bee that does not read until a write is refused; returns what
  // was accepted, in order.
  std::string fill_until_refused(const std::string& id) {
    std::string accepted;
    for (int i = 0; accepted.size() < 4 * kInputQueueCapacity; ++i) {
      const std::string chunk(kChunk, static_cast<char>('a' + i % 26));
      const auto written = manager->write(id, chunk);
      if (!written) {
        EXPECT_EQ(written.error().text(), "PTY error: input queue full");
        return accepted;
      }
      accepted += chunk;
    }
    ADD_FAILURE() << "the queue of " << id << " never filled";
    return accepted;
  }
};

TEST_F(InputTest, TenThousandSmallWritesArriveWholeAndInOrder) {
  testing::TempDir folder;
  const auto out = folder.path() / "typed";
  spawn("t/typist", "stty raw -echo; echo ready; exec cat > '" + out.string() + "'");
  ASSERT_TRUE(shows("t/typist", "ready"));
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    const std::string keystroke = std::to_string(i) + ";";
    ASSERT_TRUE(manager->write("t/typist", keystroke)) << i;
    expected += keystroke;
  }
  EXPECT_TRUE(eventually([&] { return file_text(out).size() >= expected.size(); }));
  EXPECT_EQ(file_text(out), expected);
}

// A bee that stops reading must stall only its own input: its queue fills and refuses, whole, the
// write that does not fit, while another bee's keystrokes go straight through. The refused write
// must leave no trace, or the bee would later read half of it.
TEST_F(InputTest, ABeeThatStopsReadingFillsOnlyItsOwnQueue) {
  testing::TempDir folder;
  const auto gate = make_gate(folder);
  const auto deaf_out = folder.path() / "deaf";
  const auto healthy_out = folder.path() / "healthy";
  spawn("t/deaf", gated_copy(gate, deaf_out));
  spawn("t/healthy", "stty raw -echo; echo ready; exec cat > '" + healthy_out.string() + "'");
  ASSERT_TRUE(shows("t/deaf", "ready"));
  ASSERT_TRUE(shows("t/healthy", "ready"));

  const std::string accepted = fill_until_refused("t/deaf");
  EXPECT_GT(accepted.size(), kInputQueueCapacity - kChunk);

  ASSERT_TRUE(manager->write("t/healthy", "typed"));
  EXPECT_TRUE(eventually([&] { return file_text(healthy_out) == "typed"; }));
  EXPECT_FALSE(std::filesystem::exists(deaf_out)) << "the deaf bee read before its gate opened";

  open_gate(gate);
  EXPECT_TRUE(eventually([&] { return file_text(deaf_out).size() >= accepted.size(); }));
  EXPECT_TRUE(file_text(deaf_out) == accepted) << "the deaf bee got other bytes than were accepted";
  EXPECT_TRUE(manager->write("t/deaf", "room again"));
}

// A paste larger than the whole queue goes in one piece into an empty queue and reaches the bee
// whole and in order; while it drains, nothing else fits, and a write above the largest one taken is
// refused with its own text, never as a full queue a caller would retry forever.
TEST_F(InputTest, AWriteLargerThanTheQueueArrivesWholeAndOneAboveTheLargestIsRefused) {
  testing::TempDir folder;
  const auto gate = make_gate(folder);
  const auto out = folder.path() / "pasted";
  spawn("t/paste", gated_copy(gate, out));
  ASSERT_TRUE(shows("t/paste", "ready"));

  std::string paste;
  for (int line = 0; paste.size() < 3 * kInputQueueCapacity; ++line) paste += std::to_string(line) + "-";
  ASSERT_TRUE(manager->write("t/paste", paste));
  EXPECT_EQ(manager->write("t/paste", "x").error().text(), "PTY error: input queue full");
  const std::string too_large(kLargestInputWrite + 1, 'z');
  EXPECT_EQ(manager->write("t/paste", too_large).error().text(),
            "PTY error: a write of 16777217 bytes is larger than the 16777216 a bee takes at once");

  open_gate(gate);
  EXPECT_TRUE(eventually([&] { return file_text(out).size() >= paste.size(); }));
  EXPECT_TRUE(file_text(out) == paste) << "the paste arrived cut, reordered or mixed";
  EXPECT_TRUE(eventually([&] { return manager->write("t/paste", "after").has_value(); }));
}

// The old writer may be waiting on a full terminal when its bee is replaced; it must end with the
// bee, and none of the queued input may reach the bee that takes the id.
TEST_F(InputTest, ARespawnDropsTheQueuedInputAndEndsTheOldWriter) {
  testing::TempDir folder;
  const auto gate = make_gate(folder);
  const auto fresh_out = folder.path() / "fresh";
  spawn("t/k", gated_copy(gate, folder.path() / "old"));
  ASSERT_TRUE(shows("t/k", "ready"));
  fill_until_refused("t/k");

  spawn("t/k", "stty raw -echo; echo again; exec cat > '" + fresh_out.string() + "'");
  ASSERT_TRUE(shows("t/k", "again"));
  ASSERT_TRUE(manager->write("t/k", "fresh"));
  EXPECT_TRUE(eventually([&] { return file_text(fresh_out) == "fresh"; }));
  EXPECT_TRUE(eventually([&] { return std::ranges::count(thread_names(), "pty-write-t/k") == 1; }));

  manager->kill("t/k");
  EXPECT_TRUE(eventually([&] { return std::ranges::count(thread_names(), "pty-write-t/k") == 0; }));
}

// A kill must not wait for input its bee will never read: the full queue is dropped with the bee and
// the writer, waiting on a terminal that takes nothing, ends.
TEST_F(InputTest, AKillDropsTheQueuedInputAndEndsTheWriter) {
  testing::TempDir folder;
  const auto gate = make_gate(folder);
  spawn("t/k", gated_copy(gate, folder.path() / "never"));
  ASSERT_TRUE(shows("t/k", "ready"));
  fill_until_refused("t/k");

  manager->kill("t/k");
  EXPECT_TRUE(eventually([&] { return std::ranges::count(thread_names(), "pty-write-t/k") == 0; }));
  EXPECT_EQ(manager->write("t/k", "late").error().text(), "Process not found: t/k");
}

TEST_F(ProcessManagerTest, ReleasingTheLastHandleKillsEveryBee) {
  const auto first = spawn("t/a", "exec sleep 300");
  const auto second = spawn("t/b", "sleep 300 & echo \"child:$!\"; wait");
  ASSERT_TRUE(shows("t/b", "\r\n"));
  std::smatch match;
  const std::string output = *manager->read_output("t/b", std::nullopt);
  ASSERT_TRUE(std::regex_search(output, match, std::regex("child:(\\d+)")));
  manager.reset();
  EXPECT_TRUE(eventually([&] { return !process_exists(*first.pid) && !process_exists(*second.pid); }));
  EXPECT_TRUE(eventually([&] { return has_ended(static_cast<std::uint32_t>(std::stoul(match[1]))); }));
  ASSERT_TRUE(watchers_done());
  EXPECT_TRUE(events->events().empty());
}

TEST_F(ProcessManagerTest, CrashedBeeStoppedOrReplacedDuringThePauseIsNotRestarted) {
  const struct {
    const char* name;
    std::function<void(ProcessManager&)> during_pause;
    bool restarted;
  } cases[] = {
      {"left alone", [](ProcessManager&) {}, true},
      {"killed", [](ProcessManager& pm) { pm.kill("t/crash"); }, false},
      {"respawned",
       [](ProcessManager& pm) { (void)pm.spawn_without_channel("t/crash", "again", command("exec sleep 300")); },
       false},
  };
  for (const auto& c : cases) {
    auto gate = std::make_shared<GateSleeper>();
    sleeper = gate;
    events = std::make_shared<RecordingSink>();
    manager = make_manager();
    spawn("t/crash", "exit 3");
    ASSERT_TRUE(eventually([&] { return gate->sleeping() == 1; })) << c.name;
    EXPECT_EQ(gate->last(), kAutoRestartDelay);
    c.during_pause(*manager);
    gate->open();
    gate.reset();
    if (c.restarted) {
      EXPECT_TRUE(announced("bee:auto-restart:t/crash")) << c.name;
    }
    manager->kill_all();
    ASSERT_TRUE(watchers_done()) << c.name;
    EXPECT_EQ(events->named("bee:auto-restart:t/crash").size(), c.restarted ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace marplune::process_manager

namespace marplune::process_manager {
namespace {

// A widget that has fallen behind and parses nothing until the test says so.
class BehindChannel final : public Channel {
 public:
  Result<void> send(std::span<const std::uint8_t> chunk) override {
    std::lock_guard lock(mutex_);
    sent_ += chunk.size();
    return {};
  }
  void wait_for_receiver() override {
    std::unique_lock lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    --waits_;
  }
  void release() override {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::size_t sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  bool waited_on() const {
    std::lock_guard lock(mutex_);
    return waits_ > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t sent_ = 0;
  int waits_ = 0;
  bool released_ = false;
};

// The reader waits for a slow widget between chunks, never while it holds the output lock, so the
// queen's read_output and a new pane's attach answer at once while the bee is held back.
TEST_F(ProcessManagerTest, AReaderHeldBackByItsWidgetLeavesTheBufferReadableAndAnAttachReleasesIt) {
  auto behind = std::make_shared<BehindChannel>();
  ASSERT_TRUE(manager->spawn("t/flood", "Flood", command("exec yes flood"), false, behind));
  ASSERT_TRUE(eventually([&] { return behind->waited_on(); }));
  const std::size_t sent = behind->sent();
  EXPECT_LE(sent, pty_bridge::kReadChunkSize) << "one chunk, then the wait";
  EXPECT_TRUE(manager->read_output("t/flood", std::nullopt)->starts_with("flood\r\n"));
  EXPECT_EQ(behind->sent(), sent);

  auto shown = std::make_shared<RecordingChannel>();
  ASSERT_TRUE(manager->attach_channel("t/flood", shown));
  EXPECT_TRUE(eventually([&] { return !behind->waited_on(); }));
  EXPECT_TRUE(eventually([&] { return shown->received().size() > 100'000; }))
      << "a widget that keeps up gets the flood";
}

// The page's queue is full: a send waits for room, which only the main loop makes, by taking a
// batch, until the test opens it.
class FullHubChannel final : public Channel {
 public:
  Result<void> send(std::span<const std::uint8_t> chunk) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return room_; });
    --waiting_;
    received_.append(chunk.begin(), chunk.end());
    return {};
  }
  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  void make_room() {
    std::lock_guard lock(mutex_);
    room_ = true;
    changed_.notify_all();
  }
  bool waiting_for_room() const {
    std::lock_guard lock(mutex_);
    return waiting_ > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool room_ = false;
  std::string received_;
};

// The quit: killing every bee holds the registry while it drops each record, and the main loop,
// which alone makes room in the page's queue, asks the registry for the running bees meanwhile. A
// reader waiting for room must hold nothing the drop needs, or none of the three moves again. The
// room is made at the end whatever happened, so a failure still ends.
TEST_F(ProcessManagerTest, AKillOfEveryBeeEndsWhileAReaderWaitsForRoomInThePagesQueue) {
  auto hub = std::make_shared<FullHubChannel>();
  ASSERT_TRUE(manager->spawn("t/full", "Full", command("printf waiting; exec sleep 300"), false, hub));
  ASSERT_TRUE(eventually([&] { return hub->waiting_for_room(); }));

  auto killing = std::async(std::launch::async, [&] { manager->kill_all(); });
  auto main_loop = std::async(std::launch::async, [&] { return manager->running_pids(); });
  EXPECT_EQ(killing.wait_for(kPatience), std::future_status::ready) << "the kill waits for the reader";
  EXPECT_EQ(main_loop.wait_for(kPatience), std::future_status::ready) << "the main loop waits for the registry";
  hub->make_room();
  killing.get();
  main_loop.get();
  EXPECT_TRUE(eventually([&] { return hub.use_count() == 1; })) << "the reader let go of the bee's output";
}

// A pane attaching while the reader waits for room to send a chunk to the old pane: the attach
// answers at once, its replay holds that chunk, and the new pane's live stream starts after it, so
// the replay and the stream together are the bee's output, nothing lost or twice.
TEST_F(ProcessManagerTest, AnAttachWhileASendWaitsForRoomNeitherLosesNorDoublesAChunk) {
  auto old_pane = std::make_shared<FullHubChannel>();
  ASSERT_TRUE(manager->spawn("t/attach", "Attach", command("printf one; read line; printf two; exec sleep 300"), false,
                             old_pane));
  ASSERT_TRUE(eventually([&] { return old_pane->waiting_for_room(); }));

  auto new_pane = std::make_shared<RecordingChannel>();
  auto attached = std::async(std::launch::async, [&] { return manager->attach_channel("t/attach", new_pane); });
  const bool answered = attached.wait_for(kPatience) == std::future_status::ready;
  old_pane->make_room();
  ASSERT_TRUE(answered) << "the attach waited for the old pane's room";
  const auto replay = attached.get();
  ASSERT_TRUE(replay);
  EXPECT_EQ(*replay, "one");

  ASSERT_TRUE(manager->write("t/attach", "\n"));
  ASSERT_TRUE(eventually([&] { return new_pane->received().ends_with("two"); }));
  EXPECT_EQ(*replay + new_pane->received(), "one\r\ntwo");
  EXPECT_EQ(old_pane->received(), "one") << "the old pane got only the chunk already on its way";
}

TEST_F(ProcessManagerTest, RemovingABeeHeldBackByItsWidgetEndsItsReader) {
  auto behind = std::make_shared<BehindChannel>();
  ASSERT_TRUE(manager->spawn("t/held", "Held", command("exec yes held"), false, behind));
  ASSERT_TRUE(eventually([&] { return behind->waited_on(); }));
  manager->remove_and_kill("t/held");
  EXPECT_TRUE(eventually([&] { return behind.use_count() == 1; })) << "the reader let go of the bee's output";
}

}  // namespace
}  // namespace marplune::process_manager
