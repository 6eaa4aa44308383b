#include "platform/process_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/processes.hpp"
#include "support/temp_dir.hpp"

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

TEST(RunCapture, TimeLimitKillsTheWholeGroup) {
  RunOptions options;
  options.time_limit = 300ms;
  options.new_session = true;
  auto run = run_capture({"sh", "-c", "sleep 30 & sleep 30; echo never"}, options);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->timed_out);
  EXPECT_EQ(run->exit_code, 128 + SIGKILL);
  EXPECT_EQ(run->stdout_text, "");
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
