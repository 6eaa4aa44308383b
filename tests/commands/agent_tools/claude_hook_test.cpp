/*
 * Drives the set_claude_hook command against a temporary home folder and checks the two files it
 * manages: the hook script and Claude's settings.json. Enabling installs the script and appends an
 * entry under hooks.Notification unless one is already there; disabling takes such entries out and
 * leaves the rest of the document. The helpers hook_command and is_own_hook_entry, which write and
 * recognise the entry, are also tested directly. The fixture points HOME at the temporary folder,
 * so this must be in place before the command is called.
 */
#include "commands/agent_tools/claude_hook.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "commands/agent_tools/claude_hook_script.hpp"
#include "common/file_io.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

namespace fs = std::filesystem;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

// Follows symbolic links, as stat does, and masks away the file type so that only permission bits
// remain. The struct starts zeroed, so a missing file gives 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Holds one registered command table and the paths the command is expected to use. The home folder
// is not created here, so a test also sees whether the command makes the folders it needs.
class ClaudeHook : public ::testing::Test {
 protected:
  ClaudeHook() { register_claude_hook_commands(table); }

  // The reply text, or "error: " and the rejection text.
  std::string set_hook(bool enabled) {
    auto reply = marplune::testing::call_command(table, "set_claude_hook", Json{{"enabled", enabled}}, context);
    return reply ? *reply : "error: " + reply.error();
  }
  // The placeholder is not valid JSON, so a missing file cannot pass for an empty or default
  // document.
  std::string settings_text() const { return read_whole_file(settings).value_or("<missing>"); }
  Json notification_hooks() const { return Json::parse(settings_text())["hooks"]["Notification"]; }
  // The element that enabling is expected to add for a command. Tests use it both for the
  // program's own entry and, with another command, for foreign ones.
  Json entry_running(const std::string& command) const {
    return Json{{"matcher", ""}, {"hooks", Json::array({Json{{"type", "command"}, {"command", command}}})}};
  }

  TempDir root;
  fs::path home = root.path() / "home";
  ScopedEnv profile{"USERPROFILE", std::nullopt};
  ScopedEnv home_env{"HOME", home.string()};
  fs::path script = home / ".marplune" / "hooks" / "on-agent-stop.sh";
  fs::path settings = home / ".claude" / "settings.json";
  CommandTable table;
  CommandContext context;
};

// Paths of plain characters stay bare and others are put in single quotes, where the shell expands
// nothing. A quote inside the path closes the quoting, adds an escaped quote and opens it again:
// /home/it's/x.sh becomes '/home/it'\''s/x.sh'.
TEST(HookCommand, QuotesAPathTheShellWouldSplitOrExpand) {
  const struct {
    std::string path, command;
  } rows[] = {
      {"/home/u/.marplune/hooks/on-agent-stop.sh", "/home/u/.marplune/hooks/on-agent-stop.sh"},
      {"/home/a_b+c-d/x.sh", "/home/a_b+c-d/x.sh"},
      {"/home/my user/x.sh", "'/home/my user/x.sh'"},
      {"/home/it's/x.sh", "'/home/it'\\''s/x.sh'"},
      {"/home/$(id)/`id`/x.sh", "'/home/$(id)/`id`/x.sh'"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(hook_command(row.path), row.command);
    // Both forms are recognised, whichever the registration wrote.
    EXPECT_TRUE(is_own_hook_entry(Json{{"hooks", {{{"command", row.path}}}}}, row.path)) << row.path;
    // A path that needs no quoting is wrapped here by hand, so the quoted form is tried for every
    // row.
    const std::string quoted = row.command == row.path ? "'" + row.path + "'" : row.command;
    EXPECT_TRUE(is_own_hook_entry(Json{{"hooks", {{{"command", quoted}}}}}, row.path)) << row.path;
  }
  // An empty list, an object where the list belongs, a command that is not text, an array as the
  // element and a command outside "hooks" must all give false and not throw.
  for (const Json& element :
       {Json::parse(R"({"hooks": []})"), Json::parse(R"({"hooks": {"command": "/x"}})"),
        Json::parse(R"({"hooks": [{"command": 1}]})"), Json::parse(R"(["/x"])"), Json::parse(R"({"command": "/x"})")}) {
    EXPECT_FALSE(is_own_hook_entry(element, "/x")) << element;
  }
}

TEST_F(ClaudeHook, WithoutHomeNothingIsWritten) {
  // The byte 0xff is not valid UTF-8, and a HOME holding it is reported just like one that is not
  // set.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("\xff")}) {
    // The data folder would otherwise land in the profile folder.
    ScopedEnv profile_set("USERPROFILE", root.path().string());
    ScopedEnv unset("HOME", value);
    EXPECT_EQ(set_hook(true), "error: Config error: HOME not set");
    EXPECT_FALSE(fs::exists(root.path() / ".marplune"));
    EXPECT_FALSE(fs::exists(home));
  }
}

TEST_F(ClaudeHook, EnablingInstallsTheScriptAndRegistersItOnce) {
  ASSERT_EQ(set_hook(true), "null");
  EXPECT_EQ(read_whole_file(script).value_or(""), claude_hook_script());
  EXPECT_EQ(mode_of(script), 0755u);
  // The text is compared exactly, so the two-space indentation and sorted keys are checked too.
  const std::string expected = R"({
  "hooks": {
    "Notification": [
      {
        "hooks": [
          {
            "command": ")" + script.string() +
                               R"(",
            "type": "command"
          }
        ],
        "matcher": ""
      }
    ]
  }
})";
  EXPECT_EQ(settings_text(), expected);
  // A settings file that did not exist before is created readable and writable by its owner only.
  EXPECT_EQ(mode_of(settings), 0600u);
  // A second enabling must recognise the entry and add no other, leaving the text the same.
  ASSERT_EQ(set_hook(true), "null");
  EXPECT_EQ(settings_text(), expected);
}

TEST_F(ClaudeHook, EnablingKeepsForeignHooksAndAppendsAfterThem) {
  const Json foreign = entry_running("notify-send claude");
  root.write("home/.claude/settings.json", to_compact(Json{{"model", "opus"},
                                                           {"hooks",
                                                            {{"PreToolUse", Json::array({entry_running("lint")})},
                                                             {"Notification", Json::array({foreign})}}}}));
  // Differs from the 0600 given to a new file, so the check at the end shows that an existing file
  // keeps its own mode.
  fs::permissions(settings, static_cast<fs::perms>(0640));
  ASSERT_EQ(set_hook(true), "null");
  const Json document = Json::parse(settings_text());
  EXPECT_EQ(document["model"], "opus");
  EXPECT_EQ(document["hooks"]["PreToolUse"], Json::array({entry_running("lint")}));
  EXPECT_EQ(document["hooks"]["Notification"], Json::array({foreign, entry_running(script.string())}));
  EXPECT_EQ(mode_of(settings), 0640u);
}

// Matching is by exact text, bare or quoted: the upper-case path and the one with a doubled slash
// count as someone else's and stay. An element that runs the script next to another command is
// removed as a whole.
TEST_F(ClaudeHook, DisablingRemovesOnlyElementsThatRunThisScript) {
  std::string shouting = script.string();
  for (char& c : shouting) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string doubled = script.string();
  doubled.replace(doubled.rfind('/'), 1, "//");
  const Json shared_element = Json::parse(
      R"({"matcher": "", "hooks": [{"type": "command", "command": "say hi"}, {"type": "command", "command": ")" +
      script.string() + R"("}]})");
  root.write("home/.claude/settings.json",
             to_compact(Json{{"hooks",
                              {{"Stop", Json::array({entry_running(script.string())})},
                               {"Notification",
                                Json::array({shared_element, entry_running(shouting),
                                             entry_running("'" + script.string() + "'"), entry_running(doubled)})}}}}));
  ASSERT_EQ(set_hook(false), "null");
  const Json document = Json::parse(settings_text());
  EXPECT_EQ(document["hooks"]["Notification"], Json::array({entry_running(shouting), entry_running(doubled)}));
  // Only the Notification list is searched, so the same command under Stop survives.
  EXPECT_EQ(document["hooks"]["Stop"], Json::array({entry_running(script.string())}));

  root.write("home/.claude/settings.json",
             to_compact(Json{{"hooks", {{"Notification", Json::array({shared_element})}}}}));
  ASSERT_EQ(set_hook(false), "null");
  // The emptied list stays in the document; its key is not dropped.
  EXPECT_EQ(settings_text(), "{\"hooks\":{\"Notification\":[]}}");
}

// Disabling also writes the current script over an old one and sets its mode, and it creates the
// settings file when there is none.
TEST_F(ClaudeHook, DisablingWithoutSettingsWritesAnEmptyObjectAndRefreshesTheScript) {
  root.write("home/.marplune/hooks/on-agent-stop.sh", "#!/bin/sh\necho stale\n");
  ASSERT_EQ(set_hook(false), "null");
  EXPECT_EQ(settings_text(), "{}");
  EXPECT_EQ(read_whole_file(script).value_or(""), claude_hook_script());
  EXPECT_EQ(mode_of(script), 0755u);
}

// Enabling refuses a document it cannot extend and must leave its text untouched. In the first row
// the text is 10 characters long, so the parser runs out of input at column 11.
TEST_F(ClaudeHook, UnusableSettingsAreReportedAndKept) {
  const struct {
    std::string text;
    bool enabled;
    std::string error;  // a prefix of the reply; "null" for success
    std::string after;  // the file afterwards; empty: unchanged
  } rows[] = {
      {.text = "{\"hooks\": ",
       .enabled = true,
       .error = "error: Config error: Invalid claude settings: not valid JSON at line 1, column 11",
       .after = ""},
      {.text = "[1]",
       .enabled = true,
       .error = "error: Config error: Invalid claude settings: not a JSON object",
       .after = ""},

      {.text = "{\"hooks\": [1]}",
       .enabled = true,
       .error = "error: Config error: Invalid claude settings: hooks is not an object",
       .after = ""},
      {.text = "{\"hooks\": {\"Notification\": {}}}",
       .enabled = true,
       .error = "error: Config error: Invalid claude settings: hooks.Notification is not an array",
       .after = ""},
      {.text = "null",
       .enabled = true,
       .error = "error: Config error: Invalid claude settings: not a JSON object",
       .after = ""},
      // Disabling finds nothing of its own in a document of another shape and leaves it as it is.
      {.text = "{\"hooks\": 5}", .enabled = false, .error = "null", .after = ""},
      {.text = "[1]", .enabled = false, .error = "null", .after = ""},
      {.text = "null", .enabled = false, .error = "null", .after = "null"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    root.write("home/.claude/settings.json", row.text);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // streamed call is evaluated only on failure and then runs the command a second time.
    EXPECT_EQ(set_hook(row.enabled).rfind(row.error, 0), 0u) << set_hook(row.enabled);
    EXPECT_EQ(settings_text(), row.after.empty() ? row.text : row.after);
  }
}

// Renaming a new file over the path would replace the link, so both sides are checked: the path is
// still a link, and the new entry is in the file it points to.
TEST_F(ClaudeHook, ALinkedSettingsFileStaysALink) {
  root.write("dotfiles/claude-settings.json", "{}");
  fs::create_directories(settings.parent_path());
  fs::create_symlink(root.path() / "dotfiles" / "claude-settings.json", settings);
  ASSERT_EQ(set_hook(true), "null");
  EXPECT_TRUE(fs::is_symlink(settings));
  EXPECT_EQ(
      Json::parse(
          read_whole_file(root.path() / "dotfiles" / "claude-settings.json").value_or("null"))["hooks"]["Notification"],
      Json::array({entry_running(script.string())}));
}

}  // namespace
}  // namespace marplune::commands
