/*
 * Checks the commands that write this program's local MCP server address into three tools'
 * settings files, the status commands that read it back, and the start-up step that keeps the
 * entries current. A test points HOME at a temporary folder, calls a command by name through the
 * command table, and compares the reply and the file's exact text with what it expects. The bound
 * port in the context is shared state: a set command given port 0 takes it, and a status command
 * reports it and is on only if the file names it. The start-up step gets its port as an argument
 * instead and tells its outcome in the log, so its tests capture log lines.
 */
#include "commands/agent_tools/mcp_registration.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "commands/agent_tools/tool_file_read.hpp"
#include "common/file_io.hpp"
#include "common/log.hpp"
#include "support/command_harness.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

namespace fs = std::filesystem;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

// The exact text expected when the entry for port 4000 goes into a file that does not exist or
// holds a bare {}: two-space indent, no newline at the end. Files are compared as text, so a
// change of layout alone fails the tests that use it.
constexpr const char* kEntry4000 =
    "{\n  \"mcpServers\": {\n    \"marplune\": {\n      \"type\": \"sse\",\n"
    "      \"url\": \"http://localhost:4000/sse\"\n    }\n  }\n}";

// The test framework builds a new instance for each test, so no file, bound port or table entry
// carries over from one test to the next. Until bind is called the status commands report port 0.
class McpRegistration : public ::testing::Test {
 protected:
  // Members are built before this body runs, so HOME already names the temporary folder when the
  // commands are registered. The context holds the port state by shared pointer, which is how a
  // later bind reaches the commands.
  McpRegistration() {
    register_mcp_registration_commands(table);
    context.port_state = std::make_shared<McpPortState>();
  }

  // The reply text, or "error: " and the rejection text.
  std::string run(const std::string& name, const Json& args = Json::object()) {
    // Both outcomes are folded into one string, so a single comparison checks success and text
    // together. A set command that succeeds replies "null".
    auto reply = marplune::testing::call_command(table, name, args, context);
    return reply ? *reply : "error: " + reply.error();
  }
  // Arguments as the page sends them: parsed from text, where a port is an unsigned number.
  std::string set(const std::string& name, bool enabled, int port) {
    // The port is an int, wider than the u16 the command takes, so that a test can send a number
    // out of range. For example, set("set_queen_mcp", true, 70000) sends {"enabled": true, "port":
    // 70000}.
    return run(name, Json::parse(R"({"enabled": )" + std::string(enabled ? "true" : "false") + R"(, "port": )" +
                                 std::to_string(port) + "}"));
  }
  // Only stores the number; nothing listens on it. 0 stands for a server that has no port yet.
  void bind(std::uint16_t port) { context.port_state->port = port; }
  fs::path file(const std::string& relative) const { return home.path() / relative; }
  // A file that cannot be read gives "<missing>", which keeps it apart from an empty file, whose
  // content is "".
  std::string content(const std::string& relative) const {
    return read_whole_file(file(relative)).value_or("<missing>");
  }

  TempDir home;
  ScopedEnv profile{"USERPROFILE", std::nullopt};
  // Takes its value from home, so home must stay declared above it: members are built in the order
  // of declaration and destroyed in reverse.
  ScopedEnv home_env{"HOME", home.path().string()};
  CommandTable table;
  CommandContext context;
};

// The file each set command writes, relative to the home folder. It is read with at(), which
// throws for an unknown key, so a command used in the rows of the port test needs an entry here.
const std::map<std::string, std::string> kFileOf = {{"set_queen_mcp", ".claude.json"},
                                                    {"set_gemini_mcp", ".gemini/settings.json"},
                                                    {"set_codex_mcp", ".codex/config.toml"}};

// The port is settled in two steps: 0 is replaced by the bound port, then the result must lie in
// 1024-65535. With port 0 and 80 bound, the message therefore names 80; with port 1023 and 5000
// bound, the given port counts and is refused. 70000 does not fit a u16 and fails earlier, while
// the arguments are read, so its message has another form. Disabling is held to the same range as
// enabling.
TEST_F(McpRegistration, PortZeroMeansTheBoundPortAndLowPortsAreRefusedBeforeAnyFile) {
  const struct {
    std::string command;
    bool enabled;
    int port;
    std::uint16_t bound;
    std::string error;  // empty: the call succeeds
  } rows[] = {
      {.command = "set_queen_mcp",
       .enabled = false,
       .port = 0,
       .bound = 0,
       .error = "Invalid input: Port 0 out of valid range (1024-65535)"},
      {.command = "set_gemini_mcp",
       .enabled = true,
       .port = 0,
       .bound = 80,
       .error = "Invalid input: Port 80 out of valid range (1024-65535)"},
      {.command = "set_codex_mcp",
       .enabled = true,
       .port = 1023,
       .bound = 5000,
       .error = "Invalid input: Port 1023 out of valid range (1024-65535)"},
      {.command = "set_queen_mcp",
       .enabled = true,
       .port = 70000,
       .bound = 0,
       .error = "invalid args `port` for command `set_queen_mcp`: invalid value: integer `70000`, expected u16"},
      {.command = "set_queen_mcp", .enabled = true, .port = 1024, .bound = 0, .error = ""},
      {.command = "set_codex_mcp", .enabled = false, .port = 0, .bound = 1024, .error = ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command + " " + std::to_string(row.port));
    // All three places are cleared before each row, so a file found afterwards was written by this
    // row's call.
    fs::remove_all(home.path() / ".claude.json");
    fs::remove_all(home.path() / ".gemini");
    fs::remove_all(home.path() / ".codex");
    bind(row.bound);
    auto reply = set(row.command, row.enabled, row.port);
    if (row.error.empty()) {
      EXPECT_EQ(reply, "null");
      // Holds for the disabling row too: with no file to edit, disabling still writes an empty
      // document.
      EXPECT_TRUE(fs::exists(file(kFileOf.at(row.command))));
    } else {
      EXPECT_EQ(reply, "error: " + row.error);
      EXPECT_FALSE(fs::exists(file(kFileOf.at(row.command))));
    }
  }
}

TEST_F(McpRegistration, EnablingWritesTheSseEntryForTheBoundPort) {
  bind(51234);
  // The .gemini folder does not exist yet, so the command has to create it along with the file.
  ASSERT_EQ(set("set_gemini_mcp", true, 0), "null");
  EXPECT_EQ(content(".gemini/settings.json"),
            "{\n  \"mcpServers\": {\n    \"marplune\": {\n      \"type\": \"sse\",\n"
            "      \"url\": \"http://localhost:51234/sse\"\n    }\n  }\n}");

  // The whole entry is replaced, so members added to it by hand do not survive.
  home.write(".claude.json",
             "{\n  \"mcpServers\": {\n    \"marplune\": {\"type\": \"stdio\", \"command\": \"x\"}\n  }\n}");
  ASSERT_EQ(set("set_queen_mcp", true, 4000), "null");
  // The old entry stood on one line, so the new one does too, where a new file gets the entry
  // spread over several lines.
  EXPECT_EQ(content(".claude.json"),
            "{\n  \"mcpServers\": {\n    \"marplune\": {\"type\": \"sse\", \"url\": "
            "\"http://localhost:4000/sse\"}\n  }\n}");
}

TEST_F(McpRegistration, DisablingRemovesOnlyTheEntryAndWritesAMissingFileAsEmptyObject) {
  // With neither a file nor an entry there is nothing to remove, and that counts as success.
  ASSERT_EQ(set("set_queen_mcp", false, 4000), "null");
  EXPECT_EQ(content(".claude.json"), "{}");

  home.write(".gemini/settings.json", R"({"mcpServers": {"marplune": {"url": "u"}}, "theme": "Dark"})");
  ASSERT_EQ(set("set_gemini_mcp", false, 4000), "null");
  // Only the member itself goes. mcpServers stays as an empty object, and theme keeps its place
  // and spacing.
  EXPECT_EQ(content(".gemini/settings.json"), R"({"mcpServers": {}, "theme": "Dark"})");
}

// Only the entry is written, never the whole document from a sorted value, which re-orders every
// key of .claude.json, turns a 23-digit integer into 1.2345678901234568e+22, and refuses a Gemini
// file with comments with the JSON reader's own message.
TEST_F(McpRegistration, OnlyTheEntryChangesInTheUsersText) {
  // Written to show up any trip through a parsed value: 1.10 would come back as 1.1, and the keys
  // are not in sorted order. The "other" server is the neighbour that has to survive both edits.
  const std::string claude =
      "{\n  \"numStartups\": 41,\n  \"userID\": \"f00d\",\n  \"big\": 12345678901234567890123,\n"
      "  \"ratio\": 1.10,\n  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"x\"\n    }\n  },\n"
      "  \"Zed\": true\n}";
  home.write(".claude.json", claude);
  ASSERT_EQ(set("set_queen_mcp", true, 4000), "null");
  const std::string entry =
      ",\n    \"marplune\": {\n      \"type\": \"sse\",\n      \"url\": \"http://localhost:4000/sse\"\n    }";
  // The first newline followed by two spaces and "}," is the end of mcpServers, since the brace
  // closing "other" is indented by four. The entry is put in just before it, and so begins with
  // the comma that parts it from "other".
  const std::string with_entry = claude.substr(0, claude.find("\n  },")) + entry + claude.substr(claude.find("\n  },"));
  EXPECT_EQ(content(".claude.json"), with_entry);
  ASSERT_EQ(set("set_queen_mcp", false, 4000), "null");
  // Disabling undoes enabling to the byte, which means that the comma added before the entry goes
  // with it.
  EXPECT_EQ(content(".claude.json"), claude);

  const std::string gemini =
      "// Gemini's own settings\n{\n  \"theme\": \"GitHub\", /* chosen in /theme */\n  \"mcpServers\": {}\n}\n";
  home.write(".gemini/settings.json", gemini);
  ASSERT_EQ(set("set_gemini_mcp", true, 4000), "null");
  // The empty {} is opened over several lines in the file's two-space indent. Both comments and
  // the final newline stay as they were.
  EXPECT_EQ(
      content(".gemini/settings.json"),
      "// Gemini's own settings\n{\n  \"theme\": \"GitHub\", /* chosen in /theme */\n  \"mcpServers\": {\n"
      "    \"marplune\": {\n      \"type\": \"sse\",\n      \"url\": \"http://localhost:4000/sse\"\n    }\n  }\n}\n");
  bind(4000);
  // The status command has to read past the comments as well, or the switch would show off right
  // after a successful enable.
  EXPECT_EQ(run("get_gemini_mcp_status"), R"({"enabled":true,"port":4000})");
  ASSERT_EQ(set("set_gemini_mcp", false, 4000), "null");
  // Once its last member is gone, mcpServers closes up to {} again, so the round trip ends at the
  // starting text.
  EXPECT_EQ(content(".gemini/settings.json"), gemini);
}

TEST_F(McpRegistration, AFileItCannotUseIsReportedAndKept) {
  const struct {
    std::string text;
    bool enabled;
    std::string reason;  // after "Invalid claude config: " or "Invalid gemini config: "
  } rows[] = {
      {"[1, 2]", true, "not a JSON object"},
      {"[1, 2]", false, "not a JSON object"},
      {"{\"a\": ", false, "not valid JSON at line 1, column 7"},
      {"", true, "not valid JSON at line 1, column 1"},
      {"\"text\"", true, "not a JSON object"},
      {"{\n  \"a\": 1,\n}", true, "not valid JSON at line 3, column 1"},
      // An mcpServers that is not an object would leave the server unregistered behind a success.
      {"{\"mcpServers\": [1]}", true, "mcpServers is not an object"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text + (row.enabled ? " on" : " off"));
    home.write(".claude.json", row.text);
    home.write(".gemini/settings.json", row.text);
    EXPECT_EQ(set("set_queen_mcp", row.enabled, 4000), "error: Config error: Invalid claude config: " + row.reason);
    EXPECT_EQ(set("set_gemini_mcp", row.enabled, 4000), "error: Config error: Invalid gemini config: " + row.reason);
    EXPECT_EQ(content(".claude.json"), row.text);
    EXPECT_EQ(content(".gemini/settings.json"), row.text);
  }
  // A lone 0xff byte is not valid UTF-8. It fails while the file is read, before any JSON is
  // looked at, hence an IO error and not a Config error; 84 is EILSEQ on Linux.
  home.write(".claude.json", "{\"a\": \"\xff\"}");
  EXPECT_EQ(set("set_queen_mcp", true, 4000),
            "error: IO error: Invalid or incomplete multibyte or wide character (os error 84)");
}

// A FIFO in the file's place must not hang the reading thread, nor a huge file be read whole.
TEST_F(McpRegistration, OnlyARegularFileOfBoundedSizeIsRead) {
  // mkfifo does not create parent folders, so .codex has to be there first.
  fs::create_directories(file(".codex"));
  // Nothing ever writes to these FIFOs. An ordinary open for reading would wait for a writer
  // without end, so a regression here shows as a test that hangs, not one that fails.
  ASSERT_EQ(::mkfifo(file(".claude.json").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(file(".codex/config.toml").c_str(), 0600), 0);
  bind(4000);
  EXPECT_EQ(set("set_queen_mcp", true, 0),
            "error: Config error: Cannot read " + file(".claude.json").string() + ": not a regular file");
  EXPECT_EQ(set("set_codex_mcp", true, 0),
            "error: Config error: Cannot read " + file(".codex/config.toml").string() + ": not a regular file");
  // A status command turns a file it cannot read into "not enabled" and still succeeds, where the
  // set command reports the reason.
  EXPECT_EQ(run("get_queen_mcp_status"), R"({"enabled":false,"port":4000})");
  EXPECT_EQ(run("get_codex_mcp_status"), R"({"enabled":false,"port":4000})");

  // Sparse files: the size is what counts, not what the disk holds.
  const auto oversized = [&](const std::string& relative, std::uint64_t bytes) {
    fs::remove(file(relative));
    home.write(relative, "{}");
    fs::resize_file(file(relative), bytes);
  };
  // One byte over the limit is enough to be refused. JSON and TOML files have separate limits,
  // which the messages give as 128 MiB and 16 MiB.
  oversized(".gemini/settings.json", kMaxToolJsonBytes + 1);
  EXPECT_EQ(set("set_gemini_mcp", true, 0), "error: Config error: Cannot read " +
                                                file(".gemini/settings.json").string() +
                                                ": larger than 128 MiB, more than any such file should hold");
  oversized(".codex/config.toml", kMaxToolTomlBytes + 1);
  EXPECT_EQ(set("set_codex_mcp", false, 0), "error: Config error: Cannot read " + file(".codex/config.toml").string() +
                                                ": larger than 16 MiB, more than any such file should hold");
  // The size is unchanged, so the refused file was neither cut short nor replaced.
  EXPECT_EQ(fs::file_size(file(".codex/config.toml")), kMaxToolTomlBytes + 1);
}

// The same kind of text is an error when enabling, because the entry could not be stored in it.
// When disabling there is no entry to take out, so the command succeeds and writes nothing
// different.
TEST_F(McpRegistration, DisablingBesideAnMcpServersOfAnotherTypeLeavesItUnchanged) {
  home.write(".claude.json", R"({"mcpServers": [1], "b": 2})");
  ASSERT_EQ(set("set_queen_mcp", false, 4000), "null");
  EXPECT_EQ(content(".claude.json"), R"({"mcpServers": [1], "b": 2})");
}

// An entry left from an earlier start names a port nobody listens on: the switch must not show it as on.
TEST_F(McpRegistration, StatusIsOnOnlyForAnEntryThatNamesTheBoundPort) {
  // Each row sets up both files for one expected result. The addresses differ in their path: /sse
  // in .claude.json and /mcp in config.toml. A quoted table header counts the same as a bare one,
  // while a commented-out header, a null entry and unreadable text all count as off. With port 0
  // bound the status is off even though an entry is there.
  const struct {
    std::string claude_text;  // empty: no file
    std::string codex_text;
    std::uint16_t bound;
    bool enabled;
  } rows[] = {
      {.claude_text = "", .codex_text = "", .bound = 4321, .enabled = false},
      {.claude_text = R"({"mcpServers": {"marplune": {"type": "sse", "url": "http://localhost:4321/sse"}}})",
       .codex_text = "[mcp_servers.\"marplune\"] # by hand\nurl = \"http://localhost:4321/mcp\"\n",
       .bound = 4321,
       .enabled = true},
      {.claude_text = R"({"mcpServers": {"marplune": {"type": "sse", "url": "http://localhost:4000/sse"}}})",
       .codex_text = "[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n",
       .bound = 4321,
       .enabled = false},
      {.claude_text = R"({"mcpServers": {"marplune": {"type": "sse", "url": "http://localhost:4321/sse"}}})",
       .codex_text = "[mcp_servers.marplune]\nurl = \"http://localhost:4321/mcp\"\n",
       .bound = 0,
       .enabled = false},
      {.claude_text = R"({"mcpServers": {"marplune": null}})",
       .codex_text = "# [mcp_servers.marplune]\n",
       .bound = 4321,
       .enabled = false},
      {.claude_text = R"([{"mcpServers": {"marplune": 1}}])",
       .codex_text = "\xff[mcp_servers.marplune]",
       .bound = 4321,
       .enabled = false},
      // Two tables: Codex refuses the file, so the entry does not work.
      {.claude_text = "{ not json",
       .codex_text = "[mcp_servers.marplune]\nurl = \"http://localhost:4321/mcp\"\n[mcp_servers.marplune]\n",
       .bound = 4321,
       .enabled = false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.claude_text + " | " + row.codex_text);
    fs::remove(file(".claude.json"));
    fs::remove_all(file(".codex"));
    if (!row.claude_text.empty()) home.write(".claude.json", row.claude_text);
    if (!row.codex_text.empty()) home.write(".codex/config.toml", row.codex_text);
    bind(row.bound);
    // Built by hand as compact text, so the order of the members is checked too: with 4321 bound
    // and an entry for it, the reply is {"enabled":true,"port":4321}.
    const std::string reply = std::string(R"({"enabled":)") + (row.enabled ? "true" : "false") + R"(,"port":)" +
                              std::to_string(row.bound) + "}";
    EXPECT_EQ(run("get_queen_mcp_status"), reply);
    EXPECT_EQ(run("get_codex_mcp_status"), reply);
  }
}

TEST_F(McpRegistration, CodexTableIsPointedAtThePortWhereItStandsAndAnUnsafeFileIsKept) {
  // What is left once the table is removed: one of the two blank lines around it goes as well, so
  // a single one still parts the model line from [profiles.fast].
  const std::string kept = "model = \"o3\"\n\n[profiles.fast]\nmodel = \"mini\"\n";
  // Hides the fixture's command table within this test body; set and run are member functions and
  // still use the fixture's. The leading newline belongs to the text the command appends to a file
  // that already exists, which here is an empty one.
  const std::string table = "\n[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n";
  // The same file with a different port. Comparing with_port(3000) before and with_port(4000)
  // after shows that the header's comment, the table's place and its neighbours are left alone.
  const auto with_port = [](int port) {
    return "model = \"o3\"\n\n[mcp_servers.marplune] # added by hand\nurl = \"http://localhost:" +
           std::to_string(port) + "/mcp\"\n\n[profiles.fast]\nmodel = \"mini\"\n";
  };
  home.write(".codex/config.toml", with_port(3000));
  ASSERT_EQ(set("set_codex_mcp", true, 4000), "null");
  EXPECT_EQ(content(".codex/config.toml"), with_port(4000));
  // Enabling again with the same port changes nothing; above all it adds no second table, which
  // would make the status off.
  ASSERT_EQ(set("set_codex_mcp", true, 4000), "null");
  EXPECT_EQ(content(".codex/config.toml"), with_port(4000));
  bind(4000);
  EXPECT_EQ(run("get_codex_mcp_status"), R"({"enabled":true,"port":4000})");
  ASSERT_EQ(set("set_codex_mcp", false, 4000), "null");
  EXPECT_EQ(content(".codex/config.toml"), kept);

  const std::string inline_entry = "[mcp_servers]\nmarplune = { url = \"http://localhost:3000/mcp\" }\n";
  home.write(".codex/config.toml", inline_entry);
  EXPECT_EQ(set("set_codex_mcp", true, 4000),
            "error: Config error: Cannot edit " + file(".codex/config.toml").string() +
                ": mcp_servers.marplune at line 2 is written as an inline table or with dotted keys, which cannot be "
                "rewritten safely; edit it by hand or write it as a [mcp_servers.marplune] table");
  EXPECT_EQ(content(".codex/config.toml"), inline_entry);

  fs::remove_all(file(".codex"));
  ASSERT_EQ(set("set_codex_mcp", false, 4000), "null");
  // An empty text is a valid TOML document, so this file starts empty where the JSON ones start as
  // {}.
  EXPECT_EQ(content(".codex/config.toml"), "");
  ASSERT_EQ(set("set_codex_mcp", true, 4000), "null");
  EXPECT_EQ(content(".codex/config.toml"), table);
}

TEST_F(McpRegistration, FilesKeepTheirModeAndSymlinksAndNewFilesArePrivate) {
  const auto mode_of = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask drops the file type bits and keeps the permission bits, along with set-user-ID,
    // set-group-ID and sticky.
    return info.st_mode & 07777;
  };
  home.write(".claude.json", "{}");
  fs::permissions(file(".claude.json"), static_cast<fs::perms>(0600));
  home.write(".gemini/settings.json", "{}");
  // 0640 differs from the mode a new file gets, which tells a mode that was kept from one that is
  // always set to 0600.
  fs::permissions(file(".gemini/settings.json"), static_cast<fs::perms>(0640));
  ASSERT_EQ(set("set_queen_mcp", true, 4000), "null");
  ASSERT_EQ(set("set_gemini_mcp", true, 4000), "null");
  ASSERT_EQ(set("set_codex_mcp", true, 4000), "null");
  EXPECT_EQ(mode_of(file(".claude.json")), 0600u);
  EXPECT_EQ(mode_of(file(".gemini/settings.json")), 0640u);
  // No config.toml existed before the command, so this is the mode of a new file.
  EXPECT_EQ(mode_of(file(".codex/config.toml")), 0600u);

  // A dotfiles checkout linked into the home folder: the link stays, its target gets the entry.
  home.write("dotfiles/claude.json", "{}");
  fs::remove(file(".claude.json"));
  // The target is relative, so it is resolved from the folder that holds the link, which is the
  // home folder.
  fs::create_symlink("dotfiles/claude.json", file(".claude.json"));
  ASSERT_EQ(set("set_queen_mcp", true, 4000), "null");
  // Renaming a finished file onto the link's own path would replace the link and leave the
  // checkout with the old text.
  EXPECT_TRUE(fs::is_symlink(file(".claude.json")));
  EXPECT_EQ(content("dotfiles/claude.json"), kEntry4000);
  // A single entry means that no temporary file was left beside the link's target.
  EXPECT_EQ(std::distance(fs::directory_iterator(file("dotfiles")), fs::directory_iterator()), 1);
}

// These tests judge auto_register_queen_mcp by the file and by the log, so the capture has to be
// in place before the first call.
class AutoRegistration : public McpRegistration {
 protected:
  marplune::testing::LogCapture logs;
};

TEST_F(AutoRegistration, InsertsOrUpdatesTheClaudeEntryAndSaysWhichInTheLog) {
  const std::string path = file(".claude.json").string();
  // An absent entry is logged as "auto-registered" and an existing one as "updated port". On an
  // error the file stays as it was, and the log gives the reason without the "Config error: " that
  // a command's reply has. An entry added to an empty one-line object is written without spaces,
  // while a replaced one follows the spacing of the old. The text {"mcpServers": 5 has 16
  // characters, so its absent brace is reported at column 17.
  const struct {
    std::optional<std::string> before;
    std::string after;
    marplune::testing::LogLine line;
  } rows[] = {
      {.before = std::nullopt,
       .after = kEntry4000,
       .line = {spdlog::level::info, "marplune_lib::commands", "Queen MCP: auto-registered on port 4000 in " + path}},
      {.before = R"({"mcpServers": {}})",
       .after = R"({"mcpServers": {"marplune": {"type":"sse","url":"http://localhost:4000/sse"}}})",
       .line = {spdlog::level::info, "marplune_lib::commands", "Queen MCP: auto-registered on port 4000 in " + path}},
      {.before = R"({"mcpServers": {"marplune": {"type": "sse", "url": "http://localhost:3000/sse", "x": 1}}})",
       .after = R"({"mcpServers": {"marplune": {"type": "sse", "url": "http://localhost:4000/sse"}}})",
       .line = {spdlog::level::info, "marplune_lib::commands", "Queen MCP: updated port to 4000 in " + path}},
      {.before = "[1]",
       .after = "[1]",
       .line = {spdlog::level::err, "marplune_lib::commands",
                "Queen MCP: failed to auto-register: Invalid claude config: not a JSON object"}},
      {.before = "{\"mcpServers\": 5",
       .after = "{\"mcpServers\": 5",
       .line = {spdlog::level::err, "marplune_lib::commands",
                "Queen MCP: failed to auto-register: Invalid claude config: not valid JSON at line 1, column 17"}},
      {.before = "{\"mcpServers\": 5}",
       .after = "{\"mcpServers\": 5}",
       .line = {spdlog::level::err, "marplune_lib::commands",
                "Queen MCP: failed to auto-register: Invalid claude config: mcpServers is not an object"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.before.value_or("<no file>"));
    fs::remove(file(".claude.json"));
    if (row.before) home.write(".claude.json", *row.before);
    // The capture keeps the lines of earlier rows, so each row compares with the count before its
    // own call and expects exactly one more.
    const auto logged = logs.lines().size();
    auto_register_queen_mcp(4000);
    EXPECT_EQ(content(".claude.json"), row.after);
    ASSERT_EQ(logs.lines().size(), logged + 1);
    EXPECT_EQ(logs.lines().back(), row.line);
  }
}

// With a new port at each start every registered tool's entry follows it, not only Claude Code's:
// Codex and Gemini would go on talking to the old port while the switches show them on.
TEST_F(AutoRegistration, ARestartOnANewPortMovesEveryEntryOfOursAndAddsNone) {
  bind(4000);
  ASSERT_EQ(set("set_gemini_mcp", true, 0), "null");
  const std::string codex_before =
      "model = \"o3\"\n\n[mcp_servers.\"marplune\"] # mine\nurl = \"http://localhost:4000/mcp\"\n";
  home.write(".codex/config.toml", codex_before);
  // Creates the entry in .claude.json, the one file that start-up adds to without being asked. The
  // other two already name port 4000.
  auto_register_queen_mcp(4000);
  EXPECT_EQ(run("get_codex_mcp_status"), R"({"enabled":true,"port":4000})");

  bind(5123);
  // Only the bound port has changed so far, so both files still name 4000 and the switches show
  // off.
  EXPECT_EQ(run("get_gemini_mcp_status"), R"({"enabled":false,"port":5123})");
  EXPECT_EQ(run("get_codex_mcp_status"), R"({"enabled":false,"port":5123})");
  auto_register_queen_mcp(5123);
  for (const char* status : {"get_queen_mcp_status", "get_gemini_mcp_status", "get_codex_mcp_status"}) {
    EXPECT_EQ(run(status), R"({"enabled":true,"port":5123})") << status;
  }
  EXPECT_EQ(content(".codex/config.toml"),
            "model = \"o3\"\n\n[mcp_servers.\"marplune\"] # mine\nurl = \"http://localhost:5123/mcp\"\n");
  // Looking at the last line also fixes the order: config.toml is handled after the other files
  // that log something.
  EXPECT_EQ(logs.lines().back(),
            (marplune::testing::LogLine{spdlog::level::info, "marplune_lib::commands",
                                        "Codex MCP: updated port to 5123 in " + file(".codex/config.toml").string()}));

  // Where the user has no entry, or no file, nothing is added or created.
  ASSERT_EQ(set("set_gemini_mcp", false, 0), "null");
  // Taken after disabling, so the file exists but has no entry. The deleted .codex folder below
  // covers the other case, where there is no file at all.
  const std::string gemini_without = content(".gemini/settings.json");
  fs::remove_all(file(".codex"));
  auto_register_queen_mcp(6000);
  EXPECT_EQ(content(".gemini/settings.json"), gemini_without);
  EXPECT_FALSE(fs::exists(file(".codex")));
}

TEST_F(AutoRegistration, WriteFailureIsLoggedWithTheSystemError) {
  home.write("not-a-folder", "");
  // Puts the home folder beneath a regular file, so that no folder can be created there; the
  // system answers with ENOTDIR, which is 20. This value takes the place of the fixture's HOME.
  ScopedEnv unusable_home("HOME", (home.path() / "not-a-folder" / "home").string());
  auto_register_queen_mcp(4000);
  // One line only: the other two tools have no entry under this home, and that is passed over
  // without a word.
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0],
            (marplune::testing::LogLine{spdlog::level::err, "marplune_lib::commands",
                                        "Queen MCP: failed to auto-register: Not a directory (os error 20)"}));
}

TEST_F(AutoRegistration, EveryStartRegistersAgainAfterTheUserRemovedTheEntry) {
  // Switching the entry off is not remembered anywhere the next start looks, so the start-up call
  // below puts it back. The port in the reply is 0 because bind has not been called yet.
  ASSERT_EQ(set("set_queen_mcp", false, 4000), "null");
  EXPECT_EQ(run("get_queen_mcp_status"), R"({"enabled":false,"port":0})");
  bind(4000);
  auto_register_queen_mcp(4000);
  EXPECT_EQ(run("get_queen_mcp_status"), R"({"enabled":true,"port":4000})");
}

// The server's auto-registration and a user's command may edit .claude.json at the same moment;
// with a shared temporary name one rename would take the other's file away and fail.
TEST_F(AutoRegistration, ConcurrentEditsAllSucceedAndLeaveNoTemporaryFiles) {
  constexpr int kRounds = 40;
  std::vector<std::string> replies;
  std::thread server([] {
    // Start-up writes ports 4000 to 4039, while the loop below switches the same entry on for port
    // 5000 in even rounds and off in odd ones.
    for (int round = 0; round < kRounds; ++round) auto_register_queen_mcp(static_cast<std::uint16_t>(4000 + round));
  });
  for (int round = 0; round < kRounds; ++round) replies.push_back(set("set_queen_mcp", round % 2 == 0, 5000));
  // Joined before anything is checked, since destroying a thread that is still joinable ends the
  // whole program.
  server.join();

  for (const auto& reply : replies) EXPECT_EQ(reply, "null");
  // A failed start-up edit is not returned to this test; it would show only as a line at error
  // level.
  for (const auto& line : logs.lines()) EXPECT_EQ(line.level, spdlog::level::info) << line.text;
  // Which edit comes last depends on timing, so the test asks only for a whole, valid document and
  // not for a certain port.
  EXPECT_TRUE(parse_json(content(".claude.json")).has_value());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(home.path())) names.push_back(entry.path().filename().string());
  // A temporary file left behind by either side would be a second name in the list.
  EXPECT_EQ(names, std::vector<std::string>{".claude.json"});
}

}  // namespace
}  // namespace marplune::commands
