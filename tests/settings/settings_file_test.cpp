/*
 * Checks where the settings live and how they are loaded, saved and cleaned up, against real files
 * in a temporary home. The fixture points HOME at that folder, so the functions under test find it
 * through the environment without taking a path. Most tests put a document or a special file in
 * place, call load or save, and then look at the bytes left in the folder. The port and locale
 * readers go through the same file and answer 0 or an empty string when it gives them nothing
 * usable.
 */
#include "settings/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "settings/data_dir.hpp"
#include "support/mid_save_child.hpp"
#include "support/temp_dir.hpp"

namespace marplune::settings {
namespace {

using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

// USERPROFILE wins over HOME as soon as it is set, even when empty, which gives the relative path
// .marplune. A value that is not UTF-8, such as the single byte ff, is passed over in favour of
// HOME.
TEST(DataDir, ProfileThenHomeThenCurrentFolder) {
  const struct {
    std::optional<std::string> profile, home;
    std::string expected;
  } rows[] = {
      {.profile = "/p", .home = "/h", .expected = "/p/.marplune"},
      {.profile = std::nullopt, .home = "/h", .expected = "/h/.marplune"},
      {.profile = std::nullopt, .home = std::nullopt, .expected = "./.marplune"},
      {.profile = "", .home = "/h", .expected = ".marplune"},
      {.profile = "\xff", .home = "/h", .expected = "/h/.marplune"},
  };
  for (const auto& row : rows) {
    ScopedEnv profile("USERPROFILE", row.profile);
    ScopedEnv home("HOME", row.home);
    EXPECT_EQ(data_dir().string(), row.expected);
  }
}

// The order of the members matters: home_env and file are initialised from home, so home must be
// declared first. USERPROFILE is cleared because it would otherwise take precedence over HOME and
// lead the tests away from the temporary folder.
class SettingsFile : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv profile{"USERPROFILE", std::nullopt};
  ScopedEnv home_env{"HOME", home.path().string()};
  std::filesystem::path file = home.path() / ".marplune" / "settings.json";
};

TEST_F(SettingsFile, SaveCreatesTheFolderAndStoresTextUnchanged) {
  EXPECT_EQ(settings_path(), file.string());
  auto missing = load_settings();
  ASSERT_FALSE(missing);
  // rfind with position 0 tests for a prefix, leaving the rest of the system's message open.
  EXPECT_EQ(missing.error().text().rfind("Config error: Failed to read settings: No such file", 0), 0u);

  // The line breaks, the z before a order and the outer spaces would be lost if a save wrote the
  // parsed document back instead of the text given.
  for (std::string text : {"{}", "{\n  \"z\": 1,\n  \"a\": 2\n}", "[1, 2]", " 42 "}) {
    ASSERT_TRUE(save_settings(text));
    EXPECT_EQ(*load_settings(), text);
  }
}

// The program killed mid-save left settings.json.tmp-XXXXXX in the data folder for good.
TEST_F(SettingsFile, TheTemporaryFileOfASaveKilledMidwayIsGoneAfterTheNextStart) {
  ASSERT_TRUE(save_settings("{}"));
  const std::string large = "{\"a\": \"" + std::string(1 << 20, 'x') + "\"}";
  marplune::testing::die_mid_save([&] { (void)save_settings(large); });
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };
  // Proves that there is something to clean up; without it the check after the cleanup would also
  // pass if the save had left nothing.
  ASSERT_EQ(entries().size(), 2u) << "the killed save left its temporary file";
  remove_abandoned_settings_saves();
  EXPECT_EQ(entries(), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(*load_settings(), "{}");
}

TEST_F(SettingsFile, InvalidJsonIsRefusedAndTheFileKept) {
  ASSERT_TRUE(save_settings("{\"a\":1}"));
  // An unfinished document, text after a complete one, and no document at all.
  for (std::string text : {"{", "{} x", ""}) {
    auto saved = save_settings(text);
    ASSERT_FALSE(saved) << text;
    EXPECT_EQ(saved.error().text().rfind("Invalid input: Invalid JSON: ", 0), 0u);
  }
  EXPECT_EQ(*load_settings(), "{\"a\":1}");
}

TEST_F(SettingsFile, NonUtf8FileIsAReadFailure) {
  // The port itself is valid, so the 0 below shows that one bad byte elsewhere discards the whole
  // file.
  home.write(".marplune/settings.json", "{\"queenMcpPort\": 8123, \"x\": \"\xff\"}");
  EXPECT_FALSE(load_settings());
  EXPECT_EQ(read_queen_mcp_port(), 0);
}

TEST_F(SettingsFile, BrokenHandEditedFileIsBackedUpBeforeASave) {
  home.write(".marplune/settings.json", "{ \"theme\": \"dark\", ");
  ASSERT_TRUE(save_settings("{}"));
  EXPECT_EQ(*read_whole_file(file.string() + ".bak"), "{ \"theme\": \"dark\", ");
  EXPECT_EQ(*load_settings(), "{}");
}

// A write that fails part-way (here: the file-size limit) must leave the old document intact.
TEST_F(SettingsFile, FailedWriteLeavesTheOldFileByteIdentical) {
  ASSERT_TRUE(save_settings("{\"keep\": true}"));
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error that the save can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without privileges.
  struct rlimit small = old_limit;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = save_settings("{\"replacement\": \"much longer than eight bytes\"}");
  // Restored before the first check on the result, since a failing ASSERT returns at once and
  // would leave the limit on the later tests.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(*load_settings(), "{\"keep\": true}");
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename(), "settings.json") << "temporary file left behind";
  }
}

// A pipe in the file's place would block the reader for ever, at start-up on the main loop; a
// link to a device would feed it without end or take the save into the device.
TEST_F(SettingsFile, PipeOrDeviceInTheFilesPlaceIsRefused) {
  std::filesystem::create_directories(file.parent_path());
  const auto make_pipe = [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); };
  const auto link_device = [&] { std::filesystem::create_symlink("/dev/zero", file); };
  for (const auto& make_special : {std::function<void()>(make_pipe), std::function<void()>(link_device)}) {
    make_special();
    EXPECT_EQ(load_settings().error().text(), "Config error: Failed to read settings: not a regular file");
    EXPECT_EQ(read_queen_mcp_port(), 0);
    EXPECT_EQ(save_settings("{}").error().text(), "Config error: Failed to write settings: not a regular file");
    // Neither call may have replaced the pipe or the link with an ordinary file.
    EXPECT_FALSE(std::filesystem::is_regular_file(file));
    // Removes the link itself, not the device it points to, and frees the name for the next round.
    std::filesystem::remove(file);
  }
}

// A settings.json of a gigabyte, read whole on the main loop before the queen's server binds and
// then parsed by the page, would hold the start up. It is not read; a save keeps it beside the new
// one.
TEST_F(SettingsFile, AFileLargerThanTheBoundIsNotReadAndASaveKeepsIt) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"queenMcpPort": 8123})";
  // One byte over the limit, 16777217 in all. The text at the front still names port 8123, so the
  // 0 below shows that the size alone rules the file out.
  std::filesystem::resize_file(file, kSettingsFileLimit + 1);  // sparse, so cheap
  EXPECT_EQ(load_settings().error().text(), "Config error: Failed to read settings: larger than 16777216 bytes");
  EXPECT_EQ(read_queen_mcp_port(), 0);
  ASSERT_TRUE(save_settings("{}"));
  EXPECT_EQ(*load_settings(), "{}");
  auto backup = file;
  backup += ".bak";
  EXPECT_EQ(std::filesystem::file_size(backup), kSettingsFileLimit + 1);
}

// Only a JSON integer from 0 to 65535 counts, so 7777.0 and 1e3 are refused although they are
// whole numbers. The 70000 row tells a range check from a narrowing cast, which would give 70000 -
// 65536 = 4464; 65536 would wrap to 0 and show no difference.
TEST_F(SettingsFile, QueenPortTable) {
  const struct {
    std::string document;
    std::uint16_t port;
  } rows[] = {
      {R"({"queenMcpPort": 8123})", 8123},
      {R"({"queenMcpPort": 0})", 0},
      {R"({"queenMcpPort": 65535})", 65535},
      {R"({"queenMcpPort": 65536})", 0},
      {R"({"queenMcpPort": 70000})", 0},
      {R"({"queenMcpPort": -1})", 0},
      {R"({"queenMcpPort": 8123.5})", 0},
      {R"({"queenMcpPort": 7777.0})", 0},
      {R"({"queenMcpPort": 1e3})", 0},
      {R"({"queenMcpPort": "8123"})", 0},
      {R"({"queenMcpPort": null})", 0},
      {R"({"other": 1})", 0},
      {R"([8123])", 0},
      {R"(not json)", 0},
  };
  for (const auto& row : rows) {
    home.write(".marplune/settings.json", row.document);
    EXPECT_EQ(read_queen_mcp_port(), row.port) << row.document;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(read_queen_mcp_port(), 0);
}

// Any string is passed on as it stands, even the unknown xx; a value of another type or a document
// that is no object gives an empty string.
TEST_F(SettingsFile, LocaleTable) {
  const struct {
    std::string document;
    std::string locale;
  } rows[] = {
      {R"({"locale": "pt", "theme": "dark"})", "pt"},
      {R"({"locale": "xx"})", "xx"},
      {R"({"locale": 3})", ""},
      {R"({"theme": "dark"})", ""},
      {R"(["es"])", ""},
      {R"(not json)", ""},
  };
  for (const auto& row : rows) {
    home.write(".marplune/settings.json", row.document);
    EXPECT_EQ(read_locale(), row.locale) << row.document;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(read_locale(), "");
}

}  // namespace
}  // namespace marplune::settings
