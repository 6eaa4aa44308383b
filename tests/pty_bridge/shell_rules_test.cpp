/*
 * Pins down in tables how the POSIX and Windows rule sets turn a command line into a program with
 * its arguments, and how the environment and working folder are chosen. A command that is not
 * interactive goes whole to a shell, while an interactive one is first split into words.
 * split_words is tested alone, whereas build_environment and choose_working_folder take a rule
 * set, so the same call can be checked under both. Folder checks read a fixed set instead of the
 * disk.
 */
#include "pty_bridge/shell_rules.hpp"

#include <gtest/gtest.h>

#include <set>

namespace marplune::pty_bridge {
namespace {

const std::string kSetup(WindowsShellRules::kPowerShellSetup);

// The launch table below compares with the same constant, so an edit to the setup line would pass
// there unnoticed. This count catches an edit that changes its length.
TEST(ShellRules, PowerShellSetupLineIsOneArgumentOf113Characters) {
  EXPECT_EQ(WindowsShellRules::kPowerShellSetup.size(), 113u);
}

// When not interactive, the command follows the chcp prefix byte for byte: the prefix ends in one
// space, so a command with two leading spaces shows three. The shell is the captured COMSPEC, or
// cmd.exe without one. When interactive, a first word naming PowerShell, with or without a folder,
// gets the setup line ahead of its own arguments. That match respects case, so PowerShell.exe ends
// up in cmd.exe /K just as claude does, and COMSPEC has no say there.
TEST(ShellRules, WindowsLaunchCommands) {
  const struct {
    const char* command;
    bool interactive;
    Environment captured;
    LaunchCommand expected;
  } cases[] = {
      {"git status", false, {}, {"cmd.exe", {"/C", "chcp 65001 >nul & git status"}}},
      {"git status",
       false,
       {{"COMSPEC", "C:\\Shells\\tcc.exe"}},
       {"C:\\Shells\\tcc.exe", {"/C", "chcp 65001 >nul & git status"}}},
      // The usual Windows spelling does not match the exact name.
      {"git status", false, {{"ComSpec", "C:\\Shells\\tcc.exe"}}, {"cmd.exe", {"/C", "chcp 65001 >nul & git status"}}},
      {"  echo  a   b ", false, {}, {"cmd.exe", {"/C", "chcp 65001 >nul &   echo  a   b "}}},
      {"pwsh -NoLogo", true, {}, {"pwsh", {"-NoExit", "-Command", kSetup, "-NoLogo"}}},
      {"C:\\Windows\\powershell.exe -NoProfile -X",
       true,
       {},
       {"C:\\Windows\\powershell.exe", {"-NoExit", "-Command", kSetup, "-NoProfile", "-X"}}},
      {"PowerShell.exe", true, {}, {"cmd.exe", {"/K", "chcp 65001 >nul"}}},
      {"claude --resume", true, {{"COMSPEC", "C:\\Shells\\tcc.exe"}}, {"cmd.exe", {"/K", "chcp 65001 >nul"}}},
      {"\t pwsh.exe\u3000-NoLogo \n", true, {}, {"pwsh.exe", {"-NoExit", "-Command", kSetup, "-NoLogo"}}},
  };
  const WindowsShellRules rules;
  for (const auto& c : cases) {
    const auto launch = rules.launch_command(c.command, c.interactive, c.captured);
    ASSERT_TRUE(launch) << c.command;
    EXPECT_EQ(*launch, c.expected) << c.command;
  }
}

// An interactive command runs its first word directly, without /bin/sh, and the no-break space
// after fish separates words like a plain one. Otherwise the text stays one argument, because
// quotes and pipes are for the shell to read.
TEST(ShellRules, PosixLaunchCommands) {
  const struct {
    const char* command;
    bool interactive;
    LaunchCommand expected;
  } cases[] = {
      {"npm run dev -- --port 3000", false, {"/bin/sh", {"-c", "npm run dev -- --port 3000"}}},
      {"  echo 'a  b' | tr a b ", false, {"/bin/sh", {"-c", "  echo 'a  b' | tr a b "}}},
      {"/bin/zsh -l", true, {"/bin/zsh", {"-l"}}},
      {"bash", true, {"bash", {}}},
      {" \tfish\u00a0 -l  --private\n", true, {"fish", {"-l", "--private"}}},
  };
  const PosixShellRules rules;
  for (const auto& c : cases) {
    // Each row gets a COMSPEC that must leave no trace in the result, since only the Windows rules
    // read it.
    const auto launch = rules.launch_command(c.command, c.interactive, {{"COMSPEC", "ignored"}});
    ASSERT_TRUE(launch) << c.command;
    EXPECT_EQ(*launch, c.expected) << c.command;
  }
}

TEST(ShellRules, InteractiveCommandWithoutAWordIsRefusedByBothRuleSets) {
  const PosixShellRules posix;
  const WindowsShellRules windows;
  for (const char* command : {"", "   ", "\t\n", "\u2003"}) {
    // The casts give both pointers the base type; a braced list of two different pointer types
    // would not compile here.
    for (const ShellRules* rules : {static_cast<const ShellRules*>(&posix), static_cast<const ShellRules*>(&windows)}) {
      const auto launch = rules->launch_command(command, true, {});
      ASSERT_FALSE(launch);
      EXPECT_EQ(launch.error().kind(), AppError::Kind::Pty);
    }
  }
}

// Runs of white space and white space at either end yield no empty words, and an empty command
// yields an empty list.
TEST(ShellRules, WordsSplitAtUnicodeWhiteSpaceOnly) {
  const struct {
    const char* command;
    std::vector<std::string> words;
  } cases[] = {
      {"a b", {"a", "b"}},
      {"  a\t\tb\r\n", {"a", "b"}},
      {"caf\u00e9 na\u00efve", {"caf\u00e9", "na\u00efve"}},
      {"a\u2028b\u0085c", {"a", "b", "c"}},
      // Invalid UTF-8 is no white space: it stays inside its word.
      {"a\xff b", {"a\xff", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_words(c.command), c.words) << c.command;
}

TEST(ShellRules, EnvironmentLayersWithTheRulesOwnNameComparison) {
  // PATH and Path are two variables under POSIX but one under Windows, so the Windows row must
  // lose both once a later layer sets that name.
  const Environment program = {{"PATH", "/usr/bin"}, {"HOME", "/home/u"}, {"Path", "C:\\old"}};
  const struct {
    const char* name;
    bool windows;
    // The layers apply in the order program, captured, bee, terminal variables, and a later one
    // wins. In the Windows row the captured PATH replaces both program entries, then the bee's
    // path replaces that one and brings its own spelling.
    Environment captured;
    Environment bee;
    Environment expected;
  } cases[] = {
      {"posix: bee wins over captured, exact names",
       false,
       {{"PATH", "/captured/bin"}, {"EDITOR", "vi"}, {"LANG", "de_DE.UTF-8"}},
       {{"EDITOR", "nano"}, {"term", "vt100"}},
       {{"PATH", "/captured/bin"},
        {"HOME", "/home/u"},
        {"Path", "C:\\old"},
        {"EDITOR", "nano"},
        {"LANG", "de_DE.UTF-8"},
        {"term", "vt100"},
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"}}},
      {"posix: terminal variables override the bee's",
       false,
       {},
       {{"TERM", "dumb"}, {"COLORTERM", "no"}, {"LC_ALL", "C"}},
       {{"PATH", "/usr/bin"},
        {"HOME", "/home/u"},
        {"Path", "C:\\old"},
        {"LC_ALL", "C"},
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"}}},
      {"windows: names compare without case",
       true,
       {{"PATH", "C:\\captured"}, {"ComSpec", "cmd.exe"}},
       {{"path", "C:\\bee"}, {"Term", "dumb"}},
       {{"HOME", "/home/u"},
        {"path", "C:\\bee"},
        {"ComSpec", "cmd.exe"},
        {"TERM", "xterm-256color"},
        {"COLORTERM", "truecolor"}}},
  };
  const PosixShellRules posix;
  const WindowsShellRules windows;
  for (const auto& c : cases) {
    const ShellRules& rules = c.windows ? static_cast<const ShellRules&>(windows) : posix;
    EXPECT_EQ(build_environment(rules, program, c.captured, c.bee), c.expected) << c.name;
  }
}

// An empty LC_CTYPE or LANG counts as not set, and LANGUAGE does not count as a locale variable,
// so those rows still get C.UTF-8.
TEST(ShellRules, PosixAddsUtf8LocaleOnlyWhenNoLocaleVariableIsSet) {
  const struct {
    Environment environment;
    // The LANG expected afterwards; nullopt means that LANG must stay absent because another
    // variable already sets the locale.
    std::optional<std::string> lang;
  } cases[] = {
      {{}, "C.UTF-8"},
      {{{"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LC_ALL", "fr_FR.UTF-8"}}, std::nullopt},
      {{{"LC_CTYPE", "en_US.UTF-8"}}, std::nullopt},
      {{{"LC_CTYPE", ""}, {"LANGUAGE", "de"}}, "C.UTF-8"},
      {{{"LANG", ""}}, "C.UTF-8"},
  };
  const PosixShellRules rules;
  for (const auto& c : cases) {
    Environment environment = c.environment;
    rules.complete_environment(environment);
    const auto lang = environment.find("LANG");
    EXPECT_EQ(lang == environment.end() ? std::nullopt : std::optional(lang->second), c.lang);
  }
  Environment untouched_by_windows;
  WindowsShellRules().complete_environment(untouched_by_windows);
  EXPECT_TRUE(untouched_by_windows.empty());
}

// A folder asked for is the only one a bee may run in; only a bee that asks for none starts in the
// home folder.
TEST(ShellRules, WorkingFolderIsTheOneAskedForOrWithoutOneTheHomeVariable) {
  const std::set<std::string> folders = {"/work/project", "/home/u", "C:\\Users\\u"};
  const auto is_folder = [&](const std::filesystem::path& path) { return folders.contains(path.string()); };
  const struct {
    const char* name;
    bool windows;
    // Absent and empty both mean that no folder was asked for.
    std::optional<std::string> requested;
    Environment environment;
    // With an empty error, nullopt is a success without a folder: a missing home is tolerated, but
    // a missing requested folder is an error even when the home exists.
    std::optional<std::filesystem::path> expected;
    std::string error = {};
  } cases[] = {
      {"existing folder", false, "/work/project", {{"HOME", "/home/u"}}, "/work/project"},
      {"missing folder",
       false,
       "/gone",
       {{"HOME", "/home/u"}},
       std::nullopt,
       "PTY error: working folder /gone does not exist"},
      {"no folder, home", false, std::nullopt, {{"HOME", "/home/u"}}, "/home/u"},
      {"empty folder, home", false, "", {{"HOME", "/home/u"}}, "/home/u"},
      {"no folder, missing home", false, std::nullopt, {{"HOME", "/gone/too"}}, std::nullopt},
      {"posix ignores USERPROFILE", false, std::nullopt, {{"USERPROFILE", "/home/u"}}, std::nullopt},
      {"windows profile", true, std::nullopt, {{"USERPROFILE", "C:\\Users\\u"}, {"HOME", "/home/u"}}, "C:\\Users\\u"},
      {"windows profile any case", true, std::nullopt, {{"UserProfile", "C:\\Users\\u"}}, "C:\\Users\\u"},
      {"windows missing folder",
       true,
       "D:\\gone",
       {{"USERPROFILE", "C:\\Users\\u"}},
       std::nullopt,
       "PTY error: working folder D:\\gone does not exist"},
  };
  const PosixShellRules posix;
  const WindowsShellRules windows;
  for (const auto& c : cases) {
    const ShellRules& rules = c.windows ? static_cast<const ShellRules&>(windows) : posix;
    const auto chosen = choose_working_folder(rules, c.requested, c.environment, is_folder);
    // An empty error text marks the rows that must succeed. The ASSERT lines leave the test before
    // a value or an error is read from the wrong kind of result.
    if (c.error.empty()) {
      ASSERT_TRUE(chosen) << c.name << ": " << chosen.error().text();
      EXPECT_EQ(*chosen, c.expected) << c.name;
    } else {
      ASSERT_FALSE(chosen) << c.name;
      EXPECT_EQ(chosen.error().text(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace marplune::pty_bridge
