// The files the commands edit that another program writes too: the agent tools rewrite their own
// files while they run, and the user's editor writes the project file. A save of theirs between
// the command's read and its rename must not be lost to the rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/agent_tools/gemini_telemetry.hpp"
#include "commands/agent_tools/mcp_registration.hpp"
#include "commands/project_files/project_file_commands.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

namespace fs = std::filesystem;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

constexpr const char* kProjectFile =
    "name: shop\nbees:\n  web:\n    command: \"npm run dev\"\n\n  api:\n    command: \"cargo run\"\n";

TEST(ConcurrentFileEdit, AnotherProgramsSaveBetweenReadAndRenameSurvivesBesideTheCommandsChange) {
  TempDir home;
  const ScopedEnv profile{"USERPROFILE", std::nullopt};
  const ScopedEnv home_env{"HOME", home.path().string()};
  CommandTable table;
  register_mcp_registration_commands(table);
  register_gemini_telemetry_commands(table);
  register_project_file_commands(table);
  const std::string project_file = (home.path() / "shop" / "quab.yml").string();

  const struct {
    std::string file, before, theirs, command;
    Json args;
    std::vector<std::string> expected;  // parts of the result: their change and ours
  } rows[] = {
      {".claude.json",
       "{\n  \"projects\": {}\n}",
       "{\n  \"projects\": {},\n  \"theirs\": 1\n}",
       "set_queen_mcp",
       {{"enabled", true}, {"port", 4000}},
       {"\"theirs\": 1", "\"url\": \"http://localhost:4000/sse\""}},
      {".gemini/settings.json",
       "{\n  \"theme\": \"dark\"\n}",
       "{\n  \"theme\": \"light\"\n}",
       "set_gemini_telemetry_enabled",
       {{"enabled", true}},
       {"\"theme\": \"light\"", "\"target\": \"local\""}},
      {".codex/config.toml",
       "model = \"o3\"\n",
       "model = \"o4\"\n",
       "set_codex_mcp",
       {{"enabled", true}, {"port", 4000}},
       {"model = \"o4\"\n\n[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n"}},
      // The page rewrites the whole file; its change (web's command) goes onto the editor's (api's).
      {"shop/quab.yml",
       kProjectFile,
       "name: shop\nbees:\n  web:\n    command: \"npm run dev\"\n\n  api:\n    command: \"cargo run --release\"\n",
       "create_quab_config",
       {{"path", project_file},
        {"configYaml", "name: shop\nbees:\n  web:\n    command: \"pnpm dev\"\n\n  api:\n    command: \"cargo run\"\n"}},
       {"name: shop\nbees:\n  web:\n    command: \"pnpm dev\"\n\n  api:\n    command: \"cargo run --release\"\n"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const auto file = home.write(row.file, row.before);
    int writes = 0;
    CommandContext context;
    context.port_state = std::make_shared<McpPortState>();
    // Once, atomically, as those programs save: a new file renamed over the old one.
    context.before_replacing_file = [&] {
      if (writes++ > 0) return;
      const fs::path theirs = file.string() + ".their-save";
      ASSERT_TRUE(replace_file_atomically(theirs, row.theirs));
      fs::rename(theirs, file);
    };
    const auto reply = marplune::testing::call_command(table, row.command, row.args, context);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(writes, 2) << "the edit was made again on their file";
    const std::string result = read_whole_file(file).value_or("<missing>");
    for (const auto& part : row.expected) EXPECT_NE(result.find(part), std::string::npos) << part << " in " << result;
  }
}

// Where both changed the same lines, one of the two would be lost: nothing is written.
TEST(ConcurrentFileEdit, AProjectFileChangedAtTheSameLinesIsLeftAsTheOtherProgramWroteIt) {
  TempDir folder;
  const auto file = folder.write("quab.yml", kProjectFile);
  const std::string theirs = "name: shop\nbees:\n  web:\n    command: \"yarn dev\"\n";
  bool written = false;
  const auto done = create_quab_config(file.string(), "name: shop\nbees:\n  web:\n    command: \"pnpm dev\"\n", [&] {
    if (std::exchange(written, true)) return;
    ASSERT_TRUE(replace_file_atomically(file, theirs));
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "Config error: Failed to write " + file.string() +
                                     ": another program changed the same lines meanwhile; the file is left as it "
                                     "wrote it");
  EXPECT_EQ(read_whole_file(file).value_or(""), theirs);
}

}  // namespace
}  // namespace marplune::commands
