// The queen's tools over the real registry: real commands in real pseudo-terminals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "mcp_tools/fake_tool_services.hpp"
#include "mcp_tools/settings_document_reader.hpp"
#include "mcp_tools/tool_table.hpp"
#include "process_manager/process_manager.hpp"
#include "settings/data_dir.hpp"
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

// A restart respawns the stored configuration: a bee rebuilt from its listing record loses its
// environment and its agent type.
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

// The default folder and the automatic parent come from the oldest running bee, not from
// whichever bee the registry's hash map happens to list first.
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

// Nothing writes settings.json until the user saves a setting, so a first run has none: the
// queen's agent spawn then takes the agent tools the settings view shows by default, whose
// fallback for a name that names no tool is Claude Code. A file that is there but cannot be read
// or parsed is still an error the queen is told about.
TEST_F(QueenToolsOnRegistry, AnAgentSpawnWithoutASettingsFileStartsTheDefaultAgentCommand) {
  testing::TempDir home;
  testing::ScopedEnv profile("USERPROFILE", std::nullopt);
  testing::ScopedEnv home_env("HOME", home.path().string());
  const auto bin = root.path() / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "claude") << "#!/bin/sh\necho \"default agent started with [$*]\"\nexec sleep 30\n";
  std::filesystem::permissions(bin / "claude", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  testing::ScopedEnv path_env("PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  SettingsFileReader reader;
  ToolServices from_file{*bees, *events, notifier, reader, bee_ids, sleeper};
  const Json arguments{{"name", "Code Reviewer"}, {"type", "agent"}, {"working_dir", root.path().string()}};

  const auto spawned = mcp_call_tool("spawn_bee", arguments, from_file);
  ASSERT_TRUE(spawned) << spawned.error();
  const auto bee_id = (*spawned)["beeId"].get<std::string>();
  EXPECT_EQ(bees->get_info(bee_id)->command, "claude");
  EXPECT_TRUE(testing::eventually(
      [&] { return output_of(bee_id).find("default agent started with []") != std::string::npos; }, 10s))
      << output_of(bee_id);
  EXPECT_FALSE(std::filesystem::exists(settings::data_dir()));

  std::filesystem::create_directories(settings::data_dir());
  home.write(".marplune/settings.json", "{\"agentTools\": [");
  EXPECT_EQ(mcp_call_tool("spawn_bee", arguments, from_file).error(), "Invalid settings file");
  std::filesystem::remove(settings::settings_file());
  ASSERT_EQ(::mkfifo(settings::settings_file().c_str(), 0600), 0);
  EXPECT_EQ(mcp_call_tool("spawn_bee", arguments, from_file).error(),
            "Could not read Marplune settings. Configure Agent Tools in Settings > Agents.");
  std::filesystem::remove(settings::settings_file());
  std::filesystem::create_symlink(home.path() / "nowhere.json", settings::settings_file());
  EXPECT_EQ(mcp_call_tool("spawn_bee", arguments, from_file).error(),
            "Could not read Marplune settings. Configure Agent Tools in Settings > Agents.");
}

}  // namespace
}  // namespace marplune::mcp_tools
