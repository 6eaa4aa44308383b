#include "desktop/relaunch.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/adopted_reaper.hpp"
#include "platform/program_environment.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace marplune::desktop {
namespace {

constexpr const char* kEngineVariable = "MARPLUNE_TEST_ENGINE_ONLY";
constexpr const char* kReportVariable = "MARPLUNE_TEST_RELAUNCH_REPORT";

// A restart execs the program again. A variable put in for the web engine alone must not reach
// the new start as if the user had set it: the new start would keep it as the user's and hand it
// to every bee. The test relaunches this test program into this same test, which then only
// writes what it found of the variable.
TEST(Relaunch, TheNewStartDoesNotInheritTheEngineOnlyVariables) {
  if (const char* report = std::getenv(kReportVariable); report != nullptr) {
    const char* value = std::getenv(kEngineVariable);
    std::ofstream(report) << (value == nullptr ? "unset" : value);
    return;
  }
  testing::TempDir folder;
  const std::string report = (folder.path() / "report").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kReportVariable, report.c_str(), 1);
    ::unsetenv(kEngineVariable);
    if (!platform::set_engine_only_variable(kEngineVariable, "engine")) ::_exit(3);
    // As start-up hands the window the environment a restart starts with.
    relaunch({"relaunched", "--gtest_filter=Relaunch.TheNewStartDoesNotInheritTheEngineOnlyVariables"},
             platform::environment_entries(platform::program_environment()));
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ostringstream found;
  found << std::ifstream(report).rdbuf();
  EXPECT_EQ(found.str(), "unset");
}

constexpr const char* kLeftChildVariable = "MARPLUNE_TEST_LEFT_CHILD";

// A restart execs the program again, and what the replaced image had started stays the process's
// child with nobody in the new image to wait for it (the old image's web and network processes
// stayed zombies for as long as the new one ran). The test relaunches this test program, after
// starting a child that ends at once, into this same test, which then reports whether that child
// was reaped.
TEST(Relaunch, TheNewStartReapsWhatTheReplacedImageLeft) {
  if (const char* left = std::getenv(kLeftChildVariable); left != nullptr) {
    const std::string entry = std::string("/proc/") + left;
    const bool reaped = platform::reap_adopted_orphans() &&
                        marplune::testing::eventually([&] { return !std::filesystem::exists(entry); });
    std::ofstream(std::getenv(kReportVariable)) << (reaped ? "reaped" : "left");
    return;
  }
  testing::TempDir folder;
  const std::string report = (folder.path() / "report").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const pid_t left = ::fork();
    if (left == 0) ::_exit(0);
    ::setenv(kReportVariable, report.c_str(), 1);
    ::setenv(kLeftChildVariable, std::to_string(left).c_str(), 1);
    relaunch({"relaunched", "--gtest_filter=Relaunch.TheNewStartReapsWhatTheReplacedImageLeft"},
             platform::environment_entries(platform::program_environment()));
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ostringstream found;
  found << std::ifstream(report).rdbuf();
  EXPECT_EQ(found.str(), "reaped");
}

}  // namespace
}  // namespace marplune::desktop
