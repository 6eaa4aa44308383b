#include "platform/program_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/process_runner.hpp"

namespace marplune::platform {
namespace {

// A variable set for the web engine alone reaches the engine through this process's environment,
// while every program started from here, inheriting the environment or built on
// program_environment(), runs as if it were not there; one the user set stays theirs everywhere.
TEST(ProgramEnvironment, EngineOnlyVariablesReachNoOtherProgramAndLeaveTheUsersOwnAlone) {
  struct Case {
    std::string name;
    std::optional<std::string> users_value;
    std::string engine_value;
    std::string engine_sees;
    std::optional<std::string> programs_see;
  };
  const Case cases[] = {
      {.name = "MARPLUNE_TEST_ENGINE_ONLY",
       .users_value = std::nullopt,
       .engine_value = "0",
       .engine_sees = "0",
       .programs_see = std::nullopt},
      {.name = "MARPLUNE_TEST_ENGINE_USERS",
       .users_value = "7",
       .engine_value = "0",
       .engine_sees = "7",
       .programs_see = "7"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.users_value) ::setenv(row.name.c_str(), row.users_value->c_str(), 1);
    ASSERT_TRUE(set_engine_only_variable(row.name, row.engine_value));

    const char* seen = std::getenv(row.name.c_str());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen, row.engine_sees);

    const auto listed = program_environment();
    const auto entry = listed.find(row.name);
    EXPECT_EQ(entry == listed.end() ? std::nullopt : std::optional(entry->second), row.programs_see);

    auto child = run_capture({"sh", "-c", "printf %s \"${" + row.name + "-unset}\""});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(child->stdout_text, row.programs_see.value_or("unset"));
    ::unsetenv(row.name.c_str());
  }
}

}  // namespace
}  // namespace marplune::platform
