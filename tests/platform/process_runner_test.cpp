#include "platform/process_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace marplune::platform {
namespace {

using namespace std::chrono_literals;

TEST(RunCapture, KeepsStdoutStderrAndExitCodeApart) {
  auto run = run_capture({"sh", "-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "out");
  EXPECT_EQ(run->stderr_text, "err");
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_FALSE(run->succeeded());
}

TEST(RunCapture, ProgramThatCannotStartIsAnErrorNotAnExitCode) {
  auto missing = run_capture({"/nonexistent/marplune-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file"), std::string::npos);

  RunOptions options;
  options.working_dir = "/nonexistent/marplune-no-such-folder";
  EXPECT_FALSE(run_capture({"true"}, options));
  EXPECT_FALSE(run_capture({}));
}

// A child that writes more than a pipe holds to stderr before touching stdout deadlocks a runner
// that reads the two pipes one after the other.
TEST(RunCapture, FullStderrPipeNeverDeadlocks) {
  auto run = run_capture({"sh", "-c", "head -c 1000000 /dev/zero >&2; echo done"});
  ASSERT_TRUE(run);
  EXPECT_EQ(run->stderr_text.size(), 1000000u);
  EXPECT_EQ(run->stdout_text, "done\n");
}

TEST(RunCapture, WorkingFolderEnvironmentAndStdin) {
  testing::TempDir dir;
  RunOptions options;
  options.working_dir = dir.path();
  options.environment = std::map<std::string, std::string>{{"ONLY", "this"}};
  auto run = run_capture({"sh", "-c", "pwd; env | grep -c . ; echo \"$ONLY\"; cat"}, options);
  ASSERT_TRUE(run) << run.error();
  const auto real = std::filesystem::canonical(dir.path()).string();
  // sh adds PWD (and perhaps SHLVL) to what it was given; nothing of ours leaks in.
  EXPECT_EQ(run->stdout_text.substr(0, real.size() + 1), real + "\n");
  EXPECT_NE(run->stdout_text.find("this\n"), std::string::npos);
  EXPECT_TRUE(run->succeeded());
}

TEST(RunCapture, NoDescriptorOfOursIsInherited) {
  testing::TempDir dir;
  auto run = run_capture({"sh", "-c", "ls /proc/self/fd"});
  ASSERT_TRUE(run);
  // 0, 1, 2 and the descriptor ls opened for the listing itself.
  std::istringstream lines(run->stdout_text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) ++count;
  EXPECT_LE(count, 4) << run->stdout_text;
}

// The limit bounds the whole run: a child that closes its output and then hangs must not be
// waited for without end once the reading is over.
TEST(RunCapture, TimeLimitKillsTheWholeGroup) {
  const char* scripts[] = {
      "sleep 30 & sleep 30; echo never",
      "exec >&- 2>&-; sleep 30 & sleep 30",
  };
  for (const char* script : scripts) {
    RunOptions options;
    options.time_limit = 300ms;
    options.new_session = true;
    auto run = run_capture({"sh", "-c", script}, options);
    ASSERT_TRUE(run) << script;
    EXPECT_TRUE(run->timed_out) << script;
    EXPECT_EQ(run->exit_code, 128 + SIGKILL) << script;
    EXPECT_EQ(run->stdout_text, "") << script;
    // The background sleeper outlives its shell by a moment; where this program is a subreaper it
    // is adopted and reaped then.
    EXPECT_TRUE(testing::eventually([] { return !testing::has_zombie_child(); })) << script;
  }
  // A quick child under a limit is not cut short and keeps its exit code.
  RunOptions options;
  options.time_limit = testing::kHangLimit;
  auto quick = run_capture({"sh", "-c", "echo hi; exit 4"}, options);
  ASSERT_TRUE(quick);
  EXPECT_FALSE(quick->timed_out);
  EXPECT_EQ(quick->exit_code, 4);
  EXPECT_EQ(quick->stdout_text, "hi\n");
}

// A checkout left running when the program quits wrote on into pipes nobody read and died of
// SIGPIPE half-way. A run that may outlive the program captures into memory files: it returns at
// the child's exit, and whatever still writes after that (as after the program's end) writes on.
TEST(RunCapture, ARunThatMayOutliveTheProgramLeavesNoWriterAPipeToDieOn) {
  testing::TempDir dir;
  const auto marker = dir.path() / "wrote-on";
  RunOptions options;
  options.working_dir = dir.path();
  options.may_outlive_program = true;
  // The background writer starts writing only once the run has returned.
  auto run = run_capture({"sh", "-c",
                          "printf out; printf err >&2; (while [ ! -e go ]; do sleep 0.02; done; echo late; "
                          "echo late >&2; touch wrote-on) & exit 3"},
                         options);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->stdout_text, "out");
  EXPECT_EQ(run->stderr_text, "err");
  EXPECT_EQ(run->exit_code, 3);
  dir.write("go", "");
  EXPECT_TRUE(testing::eventually([&] { return std::filesystem::exists(marker); }));

  options.time_limit = 1s;
  EXPECT_FALSE(run_capture({"true"}, options)) << "such a run takes no time limit";
}

TEST(SpawnDetached, StartsInItsOwnSessionAndLeavesNoZombie) {
  testing::TempDir dir;
  const auto marker = dir.path() / "ran";
  auto started = spawn_detached({"sh", "-c", "cut -d' ' -f6 /proc/$$/stat > \"$0\"", marker.string()});
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(testing::eventually([&] {
    std::error_code error;
    return std::filesystem::file_size(marker, error) > 0 && !error;
  }));
  std::string session;
  std::ifstream(marker) >> session;
  EXPECT_NE(session, std::to_string(::getsid(0)));
  EXPECT_FALSE(spawn_detached({"/nonexistent/marplune-no-such-program"}));

  // The reaper collects the exited child: no zombie child of ours remains.
  EXPECT_TRUE(testing::eventually([] { return !testing::has_zombie_child(); }));
}

}  // namespace
}  // namespace marplune::platform
