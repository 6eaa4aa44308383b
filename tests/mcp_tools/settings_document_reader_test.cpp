#include "mcp_tools/settings_document_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "settings/data_dir.hpp"
#include "settings/default_agent_tools.hpp"
#include "settings/settings_file.hpp"
#include "support/temp_dir.hpp"

namespace marplune::mcp_tools {
namespace {

// spawn_bee of an agent reads the settings on a tool thread: a pipe in the file's place hung that
// thread, and a huge file would be taken whole into memory. Neither is read; the tool then answers
// that the settings could not be read.
TEST(SettingsFileReader, AMissingFileReadsAsTheDefaultsAPipeOrAFileLargerThanTheBoundAsNothing) {
  testing::TempDir home;
  testing::ScopedEnv profile("USERPROFILE", std::nullopt);
  testing::ScopedEnv home_env("HOME", home.path().string());
  const auto file = settings::settings_file();
  std::filesystem::create_directories(file.parent_path());
  SettingsFileReader reader;

  // No file yet reads as the defaults the settings view shows.
  EXPECT_EQ(reader.read_settings_text(), settings::default_settings_document());

  home.write(".marplune/settings.json", R"({"agentTools": []})");
  EXPECT_EQ(reader.read_settings_text(), R"({"agentTools": []})");

  std::filesystem::resize_file(file, settings::kSettingsFileLimit + 1);  // sparse, so cheap
  EXPECT_EQ(reader.read_settings_text(), std::nullopt);

  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(reader.read_settings_text(), std::nullopt);
}

}  // namespace
}  // namespace marplune::mcp_tools
