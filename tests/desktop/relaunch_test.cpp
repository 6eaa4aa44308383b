#include "desktop/relaunch.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/program_environment.hpp"
#include "support/temp_dir.hpp"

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

}  // namespace
}  // namespace marplune::desktop
