// The queen's tools over the real registry: real commands in real pseudo-terminals.
#include <gtest/gtest.h>

#include "mcp_tools/fake_tool_services.hpp"
#include "mcp_tools/tool_table.hpp"
#include "process_manager/process_manager.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

namespace marplune::mcp_tools {
namespace {

using namespace std::chrono_literals;

class QueenToolsOnRegistry : public ::testing::Test {
 protected:
  std::string output_of(const std::string& bee_id) {
    const auto result = mcp_call_tool("read_output", Json{{"bee_id", bee_id}}, services);
    return result ? (*result)["output"].get<std::string>() : result.error();
  }

  std::shared_ptr<testing::RecordingSink> events = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<process_manager::ProcessManager> bees =
      process_manager::ProcessManager::create({.events = events,
                                               .sleeper = std::make_shared<ThreadSleeper>(),
                                               .mcp_port = nullptr,
                                               .shell_environment = nullptr,
                                               .cgroups = nullptr});
  testing::FakeNotifier notifier;
  testing::FixedSettings settings;
  testing::FixedClock clock;
  ThreadSleeper sleeper;
  QueenBeeIdAllocator bee_ids{clock};
  ToolServices services{.bees = *bees,
                        .events = *events,
                        .notifier = notifier,
                        .settings = settings,
                        .bee_ids = bee_ids,
                        .sleeper = sleeper};
  testing::TempDir root;
};

// A restart used to rebuild the bee from its listing record, so it lost its environment and its
// agent type; it now respawns the stored configuration.
TEST_F(QueenToolsOnRegistry, RestartKeepsTheEnvironmentAndTheTypeOfTheSpawn) {
  const auto spawned = mcp_call_tool("spawn_bee",
                                     Json{{"name", "Agent"},
                                          {"type", "agent"},
                                          {"command", "echo \"token=$QUEEN_TEST_TOKEN\"; exec sleep 30"},
                                          {"working_dir", root.path().string()},
                                          {"env", Json{{"QUEEN_TEST_TOKEN", "kept"}}}},
                                     services);
  ASSERT_TRUE(spawned) << spawned.error();
  const auto bee_id = (*spawned)["beeId"].get<std::string>();
  ASSERT_TRUE(testing::eventually([&] { return output_of(bee_id).find("token=kept") != std::string::npos; }, 10s));

  const auto restarted = mcp_call_tool("restart_bee", Json{{"bee_id", bee_id}}, services);
  ASSERT_TRUE(restarted) << restarted.error();
  EXPECT_EQ((*restarted)["beeId"], bee_id);
  EXPECT_NE((*restarted)["pid"], (*spawned)["pid"]);
  EXPECT_TRUE(testing::eventually([&] { return output_of(bee_id).find("token=kept") != std::string::npos; }, 10s))
      << output_of(bee_id);
  const auto config = bees->get_config(bee_id);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->type, "agent");
  EXPECT_EQ(bees->get_info(bee_id)->name, "Agent");
}

// The default folder and the automatic parent were taken from whichever bee the registry's hash
// map listed first; they now come from the oldest running bee.
TEST_F(QueenToolsOnRegistry, DefaultsComeFromTheOldestRunningBee) {
  for (int i = 0; i < 12; ++i) {
    const auto folder = root.path() / ("bee-" + std::to_string(i));
    std::filesystem::create_directories(folder);
    project::BeeConfig config;
    config.command = "exec sleep 30";
    config.working_dir = folder.string();
    ASSERT_TRUE(bees->spawn_without_channel("user-bee-" + std::to_string(i), "bee", config));
  }
  const auto spawned = mcp_call_tool("spawn_bee", Json{{"name", "helper"}, {"command", "exec sleep 30"}}, services);
  ASSERT_TRUE(spawned) << spawned.error();
  const auto info = bees->get_info((*spawned)["beeId"].get<std::string>());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->working_dir, (root.path() / "bee-0").string());
  const auto all = events->events();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().name, "queen:bee-spawned");
  EXPECT_EQ(all.back().json()["parentBeeId"], "user-bee-0");
}

// The queen's bees belong to no project file, so a relative folder has nothing to be taken in:
// it is refused, as is a folder that does not exist, instead of running in this program's folder.
TEST_F(QueenToolsOnRegistry, ARelativeOrMissingFolderIsRefused) {
  const std::string missing = (root.path() / "missing").string();
  const std::pair<std::string, std::string> rows[] = {
      {"site", "PTY error: working folder site is relative, and no project folder was given to resolve it against"},
      {missing, "PTY error: working folder " + missing + " does not exist"},
  };
  for (const auto& [folder, error] : rows) {
    const auto spawned = mcp_call_tool(
        "spawn_bee", Json{{"name", "web"}, {"command", "exec sleep 30"}, {"working_dir", folder}}, services);
    ASSERT_FALSE(spawned) << folder;
    EXPECT_EQ(spawned.error(), error);
  }
  EXPECT_TRUE(bees->list().empty());
}

}  // namespace
}  // namespace marplune::mcp_tools
