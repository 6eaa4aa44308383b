#include "desktop/relaunch.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/adopted_reaper.hpp"
#include "platform/program_environment.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace marplune::desktop {
namespace {

constexpr const char* kEngineVariable = "MARPLUNE_TEST_ENGINE_ONLY";
constexpr const char* kReportVariable = "MARPLUNE_TEST_RELAUNCH_REPORT";

// Relaunches this test program into the Relaunch test named, from a child that `prepare` has set
// up, as start-up hands the window the environment a restart starts with. Returns what the
// relaunched test wrote to its report, or what went wrong before it could.
std::string relaunched_report(const std::string& test, const std::function<void()>& prepare) {
  testing::TempDir folder;
  const std::string report = (folder.path() / "report").string();
  const pid_t child = ::fork();
  if (child < 0) return "no child could be started";
  if (child == 0) {
    ::setenv(kReportVariable, report.c_str(), 1);
    prepare();
    relaunch({"relaunched", "--gtest_filter=Relaunch." + test},
             platform::environment_entries(platform::program_environment()));
    ::_exit(4);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "the child could not be waited for";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended with status " + std::to_string(status);
  std::ostringstream found;
  found << std::ifstream(report).rdbuf();
  return found.str();
}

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
  EXPECT_EQ(relaunched_report("TheNewStartDoesNotInheritTheEngineOnlyVariables",
                              [] {
                                ::unsetenv(kEngineVariable);
                                if (!platform::set_engine_only_variable(kEngineVariable, "engine")) ::_exit(3);
                              }),
            "unset");
}

constexpr const char* kLeftChildVariable = "MARPLUNE_TEST_LEFT_CHILD";

// A restart execs the program again, and what the replaced image had started stays the process's
// child with nobody in the new image to wait for it (the old image's web and network processes
// stay zombies for as long as the new one runs). The test relaunches this test program, after
// starting a child that ends at once, into this same test, which then reports whether that child
// was reaped.
TEST(Relaunch, TheNewStartReapsWhatTheReplacedImageLeft) {
  if (const char* left = std::getenv(kLeftChildVariable); left != nullptr) {
    const std::string entry = std::string("/proc/") + left;
    const bool reaped = platform::reap_adopted_orphans() &&
                        marplune::testing::eventually([&] { return !std::filesystem::exists(entry); },
                                                      marplune::testing::kProcessPatience);
    std::ofstream(std::getenv(kReportVariable)) << (reaped ? "reaped" : "left");
    return;
  }
  EXPECT_EQ(relaunched_report("TheNewStartReapsWhatTheReplacedImageLeft",
                              [] {
                                const pid_t left = ::fork();
                                if (left == 0) ::_exit(0);
                                ::setenv(kLeftChildVariable, std::to_string(left).c_str(), 1);
                              }),
            "reaped");
}

}  // namespace
}  // namespace marplune::desktop
