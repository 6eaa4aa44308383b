/*
 * Checks the commands that read and switch Gemini's telemetry setting against a real settings file
 * in a temporary home folder. The fixture points HOME at that folder and registers the commands in
 * a table; the tests then write or delete the settings file, call a command by name, and compare
 * the reply and the text left on disk. Replies come back as plain strings, so success and failure
 * are checked in the same way: a successful switch answers "null", a refused one begins with
 * "error: ".
 */
#include "commands/agent_tools/gemini_telemetry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/file_io.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

namespace fs = std::filesystem;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

class GeminiTelemetry : public ::testing::Test {
 protected:
  // The body runs once the members below are built, so the table exists and HOME is already set.
  // It makes .gemini because enabling does not: without that folder the command fails with os
  // error 2.
  GeminiTelemetry() {
    register_gemini_telemetry_commands(table);
    fs::create_directories(home / ".gemini");
  }

  // The reply text, or "error: " and the rejection text.
  std::string run(const std::string& name, const Json& args = Json::object()) {
    auto reply = marplune::testing::call_command(table, name, args, context);
    return reply ? *reply : "error: " + reply.error();
  }
  std::string set(bool enabled) { return run("set_gemini_telemetry_enabled", Json{{"enabled", enabled}}); }
  std::string get() { return run("get_gemini_telemetry_enabled"); }
  std::string settings_text() const { return read_whole_file(settings).value_or("<missing>"); }
  // The keys stand in the order a newly written block gets. A block that was already there keeps
  // its own key order, so this text fits only files that had no telemetry member.
  std::string block() const {
    return "\"telemetry\": {\n    \"enabled\": true,\n    \"outfile\": \"" + (home / ".gemini/telemetry.log").string() +
           "\",\n    \"target\": \"local\"\n  }";
  }

  // Members are built from top to bottom, so root must come before home, and home before settings
  // and home_env. They are destroyed in reverse, both ScopedEnv objects before the folder object.
  TempDir root;
  fs::path home = root.path() / "home";
  fs::path settings = home / ".gemini" / "settings.json";
  // The profile folder is not where Gemini's telemetry settings live.
  ScopedEnv profile{"USERPROFILE", (root.path() / "profile").string()};
  ScopedEnv home_env{"HOME", home.string()};
  CommandTable table;
  CommandContext context;
};

// A missing file, a top level that is no object, cut-off JSON and a byte that is not UTF-8 read as
// false too, not as an error.
TEST_F(GeminiTelemetry, ReadsTrueOnlyForABooleanTrue) {
  const struct {
    std::optional<std::string> text;
    std::string reply;
  } rows[] = {
      {std::nullopt, "false"},
      {R"({"telemetry": {"enabled": true, "target": "gcp"}})", "true"},
      {R"({"telemetry": {"enabled": false}})", "false"},
      {R"({"telemetry": {"enabled": "true"}})", "false"},
      {R"({"telemetry": true})", "false"},
      {R"([{"telemetry": {"enabled": true}}])", "false"},
      {"null", "false"},
      {"{\"telemetry\": {\"enabled\": true", "false"},
      {"{\"telemetry\": {\"enabled\": true}, \"x\": \"\xff\"}", "false"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.value_or("<no file>"));
    // The row without text needs the previous row's file gone; removing a path that does not exist
    // returns false and does not throw.
    fs::remove(settings);
    if (row.text) root.write("home/.gemini/settings.json", *row.text);
    EXPECT_EQ(get(), row.reply);
  }
}

// Gemini accepts comments in its settings: the file keeps its order and its comments, and one
// with a comment in it can be edited.
TEST_F(GeminiTelemetry, EnablingReplacesTheBlockAndKeepsTheRestAsWritten) {
  const std::string before =
      "{\n  \"zeta\": 1,\n  // where the logs go\n  \"telemetry\": {\n    \"target\": \"gcp\",\n"
      "    \"outfile\": \"/elsewhere\",\n    \"logPrompts\": false\n  },\n  /* picked by hand */ \"Alpha\": {\"b\": 1, "
      "\"a\": 2}\n}\n";
  root.write("home/.gemini/settings.json", before);
  // This mode is narrower than the usual default, so a rewrite that made a new file without
  // carrying the mode over would fail the check below.
  fs::permissions(settings, static_cast<fs::perms>(0600));
  // Keys already in the block keep their places: target stays first and turns from gcp to local,
  // outfile gets the new path, logPrompts goes, and enabled, which was missing, comes last.
  const std::string expected =
      "{\n  \"zeta\": 1,\n  // where the logs go\n  \"telemetry\": {\n    \"target\": \"local\",\n    \"outfile\": \"" +
      (home / ".gemini/telemetry.log").string() +
      "\",\n    \"enabled\": true\n  },\n  /* picked by hand */ \"Alpha\": {\"b\": 1, \"a\": 2}\n}\n";
  ASSERT_EQ(set(true), "null");
  EXPECT_EQ(settings_text(), expected);
  ASSERT_EQ(set(true), "null");
  EXPECT_EQ(settings_text(), expected);
  EXPECT_EQ(get(), "true");
  struct stat info {};
  ::stat(settings.c_str(), &info);
  // The mask drops the file type bits. info starts zeroed, so a stat that fails does not pass here
  // by chance.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  ASSERT_EQ(set(false), "null");
  // The member goes with its lines and its comma, while the comment line above it stays.
  EXPECT_EQ(settings_text(),
            "{\n  \"zeta\": 1,\n  // where the logs go\n  /* picked by hand */ \"Alpha\": {\"b\": 1, \"a\": 2}\n}\n");
  EXPECT_EQ(get(), "false");
}

// Disabling with no file still writes one, holding {}. A null document counts as an empty object
// when enabling but stays null when disabling.
TEST_F(GeminiTelemetry, MissingNullAndOtherDocuments) {
  const struct {
    std::optional<std::string> before;
    bool enabled;
    std::string after;
  } rows[] = {
      {std::nullopt, false, "{}"},
      {std::nullopt, true, "{\n  " + block() + "\n}"},
      {"null", true, "{\n  " + block() + "\n}"},
      {"null", false, "null"},
      // Turning off what is not there succeeds, whatever the document's shape.
      {"[1]", false, "[1]"},
      {"7", false, "7"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.before.value_or("<no file>"));
    fs::remove(settings);
    if (row.before) root.write("home/.gemini/settings.json", *row.before);
    ASSERT_EQ(set(row.enabled), "null");
    EXPECT_EQ(settings_text(), row.after);
  }
}

// The rows all enable, since turning telemetry off succeeds on [1] and 7. The cut-off text in the
// third row has 14 characters, so its fault is reported at column 15, one past the end.
TEST_F(GeminiTelemetry, EveryFailureIsAConfigErrorAndKeepsTheFile) {
  const struct {
    std::string text;
    bool enabled;
    std::string error;  // a prefix of the reply
  } rows[] = {
      {"[1]", true, "error: Config error: Invalid gemini settings: not a JSON object"},
      {"7", true, "error: Config error: Invalid gemini settings: not a JSON object"},
      {"{\"telemetry\": ", true, "error: Config error: Invalid gemini settings: not valid JSON at line 1, column 15"},
      {"{\"x\": \"\xff\"}", true,
       "error: Config error: Invalid or incomplete multibyte or wide character (os error 84)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    root.write("home/.gemini/settings.json", row.text);
    const std::string reply = set(row.enabled);
    EXPECT_EQ(reply.rfind(row.error, 0), 0u) << reply;
    EXPECT_EQ(settings_text(), row.text);
  }

  // Without Gemini's folder there is nothing to configure, and the folder is not made.
  fs::remove_all(home / ".gemini");
  EXPECT_EQ(set(true), "error: Config error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(home / ".gemini"));
}

TEST_F(GeminiTelemetry, WithoutHomeTheCurrentFolderIsUsedAndTheOutfileIsRelative) {
  // The current folder belongs to the whole process, so it must be put back even when an ASSERT
  // leaves the test early. The initializer reads the old folder before the body changes it.
  struct CurrentFolder {
    explicit CurrentFolder(const fs::path& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous); }
    fs::path previous;
  };
  fs::create_directories(root.path() / "cwd" / ".gemini");
  const CurrentFolder cwd(root.path() / "cwd");
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(gemini_telemetry_home(), fs::path("."));
  ASSERT_EQ(set(true), "null");
  // Reading by the full path shows that the relative home was resolved against the current folder.
  EXPECT_EQ(read_whole_file(root.path() / "cwd/.gemini/settings.json").value_or(""),
            "{\n  \"telemetry\": {\n    \"enabled\": true,\n    \"outfile\": \"./.gemini/telemetry.log\",\n"
            "    \"target\": \"local\"\n  }\n}");
  EXPECT_EQ(get(), "true");
}

}  // namespace
}  // namespace marplune::commands
