/*
 * Tests the desktop commands at two levels. The plain rules (editor name to program, sensitive
 * path, user shell) are called directly with rows of input and expected result, while the commands
 * that start a program are called by name through a command table. For those, small shell scripts
 * take the place of the editor and of xdg-open and write what they were given to one record file,
 * which the test then reads. A started program runs on its own after the reply, so the tests poll
 * for the record instead of reading it at once.
 */
#include "commands/desktop_integration/desktop_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/file_io.hpp"
#include "support/command_harness.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace marplune::commands {
namespace {

using marplune::testing::call_command;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

// The name must match exactly, case included: "Zed" gives zed, but "zed" falls through to code, as
// an unknown or empty name does.
TEST(DesktopCommands, EditorTable) {
  const std::pair<std::string, std::string> rows[] = {
      {"VS Code", "code"},      {"Cursor", "cursor"},
      {"Zed", "zed"},           {"Sublime Text", "subl"},
      {"WebStorm", "webstorm"}, {"PhpStorm", "phpstorm"},
      {"Fleet", "fleet"},       {"zed", "code"},
      {"Vim", "code"},          {"", "code"},
  };
  for (const auto& [editor, program] : rows) EXPECT_EQ(editor_program(editor), program) << editor;
}

// The match is on part of the path and is case-sensitive. A name that merely begins with .ssh,
// such as .sshd-notes, is refused too, while SSH without the dot passes. Backslash paths count as
// well.
TEST(DesktopCommands, SensitivePaths) {
  const std::pair<std::string, bool> rows[] = {
      {"/home/u/.ssh", true},
      {"/home/u/.ssh/id_ed25519", true},
      {"/etc/shadow", true},
      {"/etc/passwd-", true},
      {"C:\\Users\\u\\.ssh\\key", true},
      {"/home/u/project", false},
      {"/home/u/.sshd-notes", true},
      {"/home/u/SSH", false},
  };
  for (const auto& [path, sensitive] : rows) EXPECT_EQ(is_sensitive_path(path), sensitive) << path;
}

// The given map comes first, then the process's own SHELL, then some non-empty default. The
// Windows lookup is by exact key, so ComSpec is not taken for COMSPEC and the answer is
// powershell.exe.
TEST(DesktopCommands, ShellRules) {
  EXPECT_EQ(windows_user_shell({{"ComSpec", "C:\\cmd.exe"}}), "powershell.exe");
  EXPECT_EQ(windows_user_shell({{"COMSPEC", "C:\\cmd.exe"}}), "C:\\cmd.exe");
  EXPECT_EQ(posix_user_shell({{"SHELL", "/usr/bin/zsh"}}), "/usr/bin/zsh");
  {
    ScopedEnv shell("SHELL", "/bin/own-shell");
    EXPECT_EQ(posix_user_shell({}), "/bin/own-shell");
  }
  ScopedEnv no_shell("SHELL", std::nullopt);
  EXPECT_FALSE(posix_user_shell({}).empty());
}

class EditorCommand : public ::testing::Test {
 protected:
  TempDir dir;
  CommandTable table;
  CommandContext context;
  // This and captured_path are built from dir, so dir has to stay declared above them.
  std::filesystem::path record = dir.path() / "editor-args";
  std::string captured_path = (dir.path() / "bin").string();

  void SetUp() override {
    register_desktop_commands(table);
    // A recording editor, found only on the captured PATH, as a login shell would see it.
    dir.write("bin/zed", "#!/bin/sh\nprintf '%s' \"$1|$PATH\" > " + record.string() + "\n");
    // Without the execute bit the script could not be started as a program.
    std::filesystem::permissions(dir.path() / "bin/zed", std::filesystem::perms::owner_all);
    context.shell_environment = [this] { return std::map<std::string, std::string>{{"PATH", captured_path}}; };
  }
  CommandReply call(const std::string& name, const Json& args) { return call_command(table, name, args, context); }
};

TEST_F(EditorCommand, StartsTheEditorFromTheCapturedPathAndLeavesNoZombie) {
  const auto project = dir.path() / "project";
  std::filesystem::create_directory(project);
  ASSERT_TRUE(call("open_in_editor", {{"path", project.string()}, {"editor", "Zed"}}));
  // The shell creates the record empty before printf fills it, so existence alone is too early a
  // sign. The error check matters as well: on failure file_size returns the largest value, which
  // is also above 0.
  ASSERT_TRUE(marplune::testing::eventually([&] {
    std::error_code error;
    return std::filesystem::file_size(record, error) > 0 && !error;
  }));
  // The script wrote its first argument and its PATH, so one comparison shows that the editor got
  // the resolved path and ran with the captured PATH.
  EXPECT_EQ(*read_whole_file(record), std::filesystem::canonical(project).string() + "|" + captured_path);
  EXPECT_TRUE(marplune::testing::eventually([] { return !marplune::testing::has_zombie_child(); }));
}

TEST_F(EditorCommand, RefusesSensitiveAndMissingPathsAndStartsNothing) {
  dir.write("home/.ssh/id_ed25519", "key");
  std::filesystem::create_directory_symlink(dir.path() / "home/.ssh", dir.path() / "innocent");
  // The link named innocent points at .ssh, so it is refused only if the check looks at the
  // resolved path and not at the text it was given.
  for (const auto& path : {dir.path() / "home/.ssh", dir.path() / "home/.ssh/id_ed25519", dir.path() / "innocent"}) {
    EXPECT_EQ(call("open_in_editor", {{"path", path.string()}, {"editor", "Zed"}}).error(),
              "Config error: Access to sensitive system paths is not allowed");
    EXPECT_EQ(call("reveal_in_finder", {{"path", path.string()}}).error(),
              "Config error: Access to sensitive system paths is not allowed");
  }
  EXPECT_EQ(call("open_in_editor", {{"path", (dir.path() / "nope").string()}, {"editor", "Zed"}})
                .error()
                .rfind("Config error: Failed to resolve path: No such file or directory", 0),
            0u);
  // That nothing happens cannot be polled for; the pause gives a wrongly started editor time to
  // leave its record.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(record));
}

// The captured PATH holds just zed, so cursor is not found. The folder itself is fine, hence the
// PTY prefix here and not the Config one of a refused path.
TEST_F(EditorCommand, MissingEditorIsAStartFailure) {
  auto reply = call("open_in_editor", {{"path", dir.path().string()}, {"editor", "Cursor"}});
  EXPECT_EQ(reply.error().rfind("PTY error: Failed to open cursor: No such file or directory", 0), 0u) << reply.error();
}

TEST_F(EditorCommand, RevealOpensTheFolderOfAFile) {
  // Without a FileManager1 service on the session bus the folder is opened with xdg-open.
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  dir.write("fake/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + record.string() + "\n");
  std::filesystem::permissions(dir.path() / "fake/xdg-open", std::filesystem::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  // The fake folder goes in front, so its xdg-open wins over an installed one while other programs
  // are still found.
  ScopedEnv path("PATH", (dir.path() / "fake").string() + ":" + (old_path ? old_path : ""));
  const auto file = dir.write("project/src/main.cpp", "int main() {}");
  ASSERT_TRUE(call("reveal_in_finder", {{"path", file.string()}}));
  ASSERT_TRUE(marplune::testing::eventually([&] {
    std::error_code error;
    return std::filesystem::file_size(record, error) > 0 && !error;
  }));
  EXPECT_EQ(*read_whole_file(record), std::filesystem::canonical(dir.path() / "project/src").string());
}

TEST(DesktopCommands, CloseSplashscreenWithoutOneIsNull) {
  CommandTable table;
  register_desktop_commands(table);
  CommandContext context;
  EXPECT_EQ(*call_command(table, "close_splashscreen", Json::object(), context), "null");
}

}  // namespace
}  // namespace marplune::commands
