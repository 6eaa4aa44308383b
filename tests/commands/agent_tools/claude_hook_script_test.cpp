// The hook script run for real: by bash and by dash, against a loopback listener, with the real jq
// and curl found through a PATH that the test controls.
#include "commands/agent_tools/claude_hook_script.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/agent_tools/claude_hook.hpp"
#include "common/file_io.hpp"
#include "platform/process_runner.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_recorder.hpp"
#include "support/temp_dir.hpp"

namespace marplune::commands {
namespace {

namespace fs = std::filesystem;
using marplune::testing::LoopbackHttpRecorder;
using marplune::testing::RecordedRequest;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;

// The table-driven tests run their rows under both, so syntax that only one of the shells accepts
// makes a row fail.
const char* const kShells[] = {"/bin/bash", "/bin/sh"};

// The optional programs that provide() puts on the script's PATH. Both are present by default, so
// `{}` is a full set and `{.curl = false}` takes away curl alone.
struct Tools {
  bool jq = true;
  bool curl = true;
};

// What one run left behind. The exit code stays -1 when the run gave no output to judge, so a
// caller expecting 0 fails as well.
struct ScriptRun {
  int exit_code = -1;
  std::vector<RecordedRequest> requests;
  int curl_calls = 0;
};

// Sets up a temporary root with a home folder, a working folder and the script itself. A run goes
// through provide(), which rebuilds the PATH folder, and then run_with_input(), which picks out
// the requests and curl calls that belong to that run alone. The fixture can therefore be reused
// for many rows and both shells within one test.
class HookScript : public ::testing::Test {
 protected:
  HookScript() {
    fs::create_directories(home);
    fs::create_directories(work);
    root.write("on-agent-stop.sh", std::string(claude_hook_script()));
  }

  // PATH holds only what the script may use; curl is a wrapper that counts its calls, so a run
  // that must not post can be told apart from one that posted somewhere else.
  void provide(const Tools& tools) {
    // Tests call this once per row on the same fixture. Without the removal a tool from the
    // previous row would still be found, and creating a link that already exists would throw.
    fs::remove_all(bin);
    fs::create_directories(bin);
    // These two are there in every run; only jq and curl are varied.
    for (const char* tool : {"cat", "dirname"}) fs::create_symlink(find_tool(tool), bin / tool);
    if (tools.jq) fs::create_symlink(find_tool("jq"), bin / "jq");
    if (tools.curl) {
      // The wrapper names the real curl by its full path, because a plain `curl` would find the
      // wrapper again through PATH. It appends one line per call, then `exec` with "$@" passes the
      // arguments on unchanged and leaves curl's own exit status as the result.
      const auto wrapper = root.write("bin/curl", "#!/bin/sh\necho call >> '" + (root.path() / "curl-calls").string() +
                                                      "'\nexec " + find_tool("curl").string() + " \"$@\"\n");
      fs::permissions(wrapper, static_cast<fs::perms>(0755));
    }
  }

  // Looks in fixed folders and not in the PATH of the test process. A missing tool is recorded as
  // a failure but does not end the test; the bare name is returned so that the caller can go on.
  static fs::path find_tool(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
      if (fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
    }
    ADD_FAILURE() << name << " is not installed";
    return name;
  }

  std::map<std::string, std::string> environment(const std::optional<std::string>& port) const {
    std::map<std::string, std::string> variables{{"PATH", bin.string()}, {"HOME", home.string()}};
    // The variable is left out when there is no port, while an empty string sets it to empty. The
    // two are separate cases: the script has to treat a set but empty variable as unset.
    if (port) variables["MARPLUNE_PORT"] = *port;
    return variables;
  }

  // Runs `command` (an argv that runs the script) with `input` on its standard input.
  ScriptRun run_with_input(std::vector<std::string> command, const std::string& input,
                           const std::map<std::string, std::string>& variables) {
    const auto input_file = root.write("hook-input.json", input);
    // Starts the count afresh. If curl is not called the file stays missing, which reads as empty
    // text below and gives 0.
    fs::remove(root.path() / "curl-calls");
    // The listener keeps its requests for the whole test, so the number seen before the run marks
    // where this run's begin: with 2 before and 3 after, only the third is copied into the result.
    const auto seen = listener.requests().size();
    // After `sh -c` and its text, the next argument becomes $0 and the rest become "$@". So $0 is
    // the input file, opened as standard input, and the command follows word for word without
    // being split again. `exec` replaces the shell, which makes the exit code the command's own.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" < \"$0\"", input_file.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    auto output = platform::run_capture(
        argv, {.working_dir = work, .environment = variables, .time_limit = std::chrono::seconds(30)});
    ScriptRun run;
    if (!output) {
      ADD_FAILURE() << output.error();
      return run;
    }
    EXPECT_FALSE(output->timed_out);
    // The script must stay silent even where jq or curl is missing, so a shell complaint about an
    // unknown command fails the run.
    EXPECT_EQ(output->stderr_text, "");
    run.exit_code = output->exit_code;
    auto all = listener.requests();
    run.requests.assign(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    const std::string calls = read_whole_file(root.path() / "curl-calls").value_or("");
    run.curl_calls = static_cast<int>(std::count(calls.begin(), calls.end(), '\n'));
    return run;
  }

  ScriptRun run(const std::string& shell, const std::string& input, const std::optional<std::string>& port,
                const Tools& tools = {}) {
    provide(tools);
    return run_with_input({shell, (root.path() / "on-agent-stop.sh").string()}, input, environment(port));
  }

  std::string port() const { return std::to_string(listener.port()); }

  // The order of declaration matters: root comes first because the three paths are built from it,
  // and members are initialised in this order. The bin folder does not exist until provide()
  // creates it.
  TempDir root;
  fs::path home = root.path() / "home";
  fs::path work = root.path() / "work";
  fs::path bin = root.path() / "bin";
  LoopbackHttpRecorder listener;
};

// Shows where the port comes from and what stops a post. The environment is preferred: with port 1
// in the settings and the listener's port in the environment, the request arrives at the listener.
// Values such as 0, null or text that is not a plain port lead to no post. jq is needed even when
// the environment already gives the port. In all cases the script exits with 0.
TEST_F(HookScript, PostsOnlyWhenAPortIsKnownAndItsToolsAreThere) {
  const std::string p = port();
  const struct {
    std::string name;
    std::optional<std::string> settings;  // ~/.marplune/settings.json
    std::optional<std::string> env_port;
    Tools tools;
    bool posts;
  } rows[] = {
      {.name = "no port anywhere", .settings = std::nullopt, .env_port = std::nullopt, .tools = {}, .posts = false},
      {.name = "settings port 0",
       .settings = R"({"queenMcpPort": 0})",
       .env_port = std::nullopt,
       .tools = {},
       .posts = false},
      {.name = "settings without port",
       .settings = R"({"theme": "dark"})",
       .env_port = std::nullopt,
       .tools = {},
       .posts = false},
      {.name = "settings port null",
       .settings = R"({"queenMcpPort": null})",
       .env_port = std::nullopt,
       .tools = {},
       .posts = false},
      {.name = "settings not JSON", .settings = "{", .env_port = std::nullopt, .tools = {}, .posts = false},
      {.name = "port from settings",
       .settings = R"({"queenMcpPort": )" + p + "}",
       .env_port = std::nullopt,
       .tools = {},
       .posts = true},
      {.name = "settings port but no jq",
       .settings = R"({"queenMcpPort": )" + p + "}",
       .env_port = std::nullopt,
       .tools = {.jq = false},
       .posts = false},
      {.name = "environment wins over settings",
       .settings = R"({"queenMcpPort": 1})",
       .env_port = p,
       .tools = {},
       .posts = true},
      {.name = "empty environment counts as unset",
       .settings = R"({"queenMcpPort": )" + p + "}",
       .env_port = "",
       .tools = {},
       .posts = true},
      {.name = "environment port but no curl",
       .settings = std::nullopt,
       .env_port = p,
       .tools = {.curl = false},
       .posts = false},
      {.name = "environment port but no jq",
       .settings = std::nullopt,
       .env_port = p,
       .tools = {.jq = false},
       .posts = false},
      {.name = "environment 0", .settings = std::nullopt, .env_port = "0", .tools = {}, .posts = false},
      {.name = "environment null", .settings = std::nullopt, .env_port = "null", .tools = {}, .posts = false},
      // Spliced into the URL unchecked, this would name 127.0.0.1 as the host behind a user name.
      {.name = "port that names another host",
       .settings = std::nullopt,
       .env_port = "1@127.0.0.1:" + p,
       .tools = {},
       .posts = false},
      {.name = "settings port that names another host",
       .settings = R"({"queenMcpPort": "1@127.0.0.1:)" + p + R"("})",
       .env_port = std::nullopt,
       .tools = {},
       .posts = false},
  };
  for (const char* shell : kShells) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(shell) + ": " + row.name);
      // Rows share one home folder, so settings from the row before would otherwise supply a port
      // to a row that is meant to have none.
      fs::remove_all(home / ".marplune");
      if (row.settings) root.write("home/.marplune/settings.json", *row.settings);
      const auto result = run(shell, R"({"cwd": "/w/hive", "message": "done"})", row.env_port, row.tools);
      EXPECT_EQ(result.exit_code, 0);
      if (row.posts) {
        // Must be an ASSERT, as the next lines index the first request.
        ASSERT_EQ(result.requests.size(), 1u);
        EXPECT_EQ(result.requests[0].path, "/notify");
        // Compared as parsed JSON, so key order and spacing in the body are free to differ.
        EXPECT_EQ(Json::parse(result.requests[0].body), (Json{{"title", "Claude Code"}, {"body", "done"}}));
      } else {
        EXPECT_EQ(result.requests.size(), 0u);
        EXPECT_EQ(result.curl_calls, 0);
      }
    }
  }
}

// The body is the message, or else "Notification in " with the last part of cwd:
// "/home/u/work/honeycomb" gives "honeycomb". An empty, missing or non-string cwd gives "project".
// A title that is present but empty is kept as it is; only a missing one becomes "Claude Code".
TEST_F(HookScript, NotificationTakesTitleAndMessageWithDefaults) {
  const struct {
    std::string input;
    Json posted;
  } rows[] = {
      {R"({"cwd": "/home/u/work/honeycomb"})", {{"title", "Claude Code"}, {"body", "Notification in honeycomb"}}},
      {R"({"title": "Permission", "message": "Claude needs your permission", "cwd": "/x"})",
       {{"title", "Permission"}, {"body", "Claude needs your permission"}}},
      {R"({"title": "", "cwd": ""})", {{"title", ""}, {"body", "Notification in project"}}},
      {R"({})", {{"title", "Claude Code"}, {"body", "Notification in project"}}},
      {R"({"cwd": "plain"})", {{"title", "Claude Code"}, {"body", "Notification in plain"}}},
      {R"({"cwd": 7})", {{"title", "Claude Code"}, {"body", "Notification in project"}}},
      // Shell syntax in the input is text: it reaches the server as written and runs nothing.
      {R"({"cwd": "/w/it's \"$(touch pwned)\" `touch pwned2` ${HOME}"})",
       {{"title", "Claude Code"}, {"body", "Notification in it's \"$(touch pwned)\" `touch pwned2` ${HOME}"}}},
      {R"({"message": "$(touch pwned) ; touch pwned2", "title": "a'b\"c"})",
       {{"title", "a'b\"c"}, {"body", "$(touch pwned) ; touch pwned2"}}},
  };
  for (const char* shell : kShells) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(shell) + ": " + row.input);
      // The port goes in through the environment, so these rows need no settings file.
      const auto result = run(shell, row.input, port());
      EXPECT_EQ(result.exit_code, 0);
      ASSERT_EQ(result.requests.size(), 1u);
      const auto& request = result.requests[0];
      EXPECT_EQ(request.method, "POST");
      EXPECT_EQ(request.path, "/notify");
      EXPECT_EQ(request.headers.at("content-type"), "application/json");
      EXPECT_EQ(Json::parse(request.body), row.posted);
    }
  }
  // The script runs with the work folder as its current folder, so a relative name that the shell
  // had acted on would turn up here.
  EXPECT_FALSE(fs::exists(work / "pwned"));
  EXPECT_FALSE(fs::exists(work / "pwned2"));
}

// The bee's new name is the summary that sessions-index.json, in the transcript's folder, holds
// for the session id. When a piece is missing, be it the cwd, the id, the transcript path, the
// index or the summary, the notification is still posted and only the rename is left out.
TEST_F(HookScript, RenamesTheBeeAfterTheSessionSummary) {
  const auto sessions = home / ".claude" / "projects" / "-w-hive";
  // The wanted session is the last entry, behind one with another id and one without a summary, so
  // taking the first entry or the first summary would give a wrong name.
  root.write("home/.claude/projects/-w-hive/sessions-index.json", R"({"entries": [
      {"sessionId": "other", "summary": "Not this one"},
      {"sessionId": "s-2"},
      {"sessionId": "s-1", "summary": "Fix the $(touch pwned) 'parser'"}]})");
  // Creates a project folder that has a transcript but no index, for the last row.
  root.write("home/.claude/projects/elsewhere/s-1.jsonl", "");
  // No file is created at this path; the rows that use it depend only on its folder, where the
  // index lies.
  const auto transcript = (sessions / "s-1.jsonl").string();
  const auto input = [&](const std::string& cwd, const std::string& session, const std::string& path) {
    return to_compact(Json{{"cwd", cwd}, {"session_id", session}, {"transcript_path", path}});
  };
  const struct {
    std::string name, input;
    // Without a value, the run may make the notify request only.
    std::optional<Json> renamed;
  } rows[] = {
      {.name = "summary found",
       .input = input("/w/hive", "s-1", transcript),
       .renamed = Json{{"cwd", "/w/hive"}, {"name", "Fix the $(touch pwned) 'parser'"}}},
      {.name = "unknown session", .input = input("/w/hive", "s-9", transcript), .renamed = std::nullopt},
      {.name = "entry without summary", .input = input("/w/hive", "s-2", transcript), .renamed = std::nullopt},
      {.name = "empty cwd", .input = input("", "s-1", transcript), .renamed = std::nullopt},
      {.name = "no session id", .input = input("/w/hive", "", transcript), .renamed = std::nullopt},
      {.name = "no transcript",
       .input = to_compact(Json{{"cwd", "/w/hive"}, {"session_id", "s-1"}}),
       .renamed = std::nullopt},
      {.name = "folder without index",
       .input = input("/w/hive", "s-1", (home / ".claude/projects/elsewhere/s-1.jsonl").string()),
       .renamed = std::nullopt},
  };
  for (const char* shell : kShells) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(shell) + ": " + row.name);
      const auto result = run(shell, row.input, port());
      EXPECT_EQ(result.exit_code, 0);
      // The notification comes first and the rename second, so index 1 exists only in rows that
      // expect a rename.
      ASSERT_EQ(result.requests.size(), row.renamed ? 2u : 1u);
      EXPECT_EQ(result.requests[0].path, "/notify");
      if (row.renamed) {
        EXPECT_EQ(result.requests[1].path, "/rename");
        EXPECT_EQ(result.requests[1].headers.at("content-type"), "application/json");
        EXPECT_EQ(Json::parse(result.requests[1].body), *row.renamed);
      }
    }
  }
  EXPECT_FALSE(fs::exists(work / "pwned"));
}

// Claude Code hands the registered command to a shell; a home folder with a blank and a quote in
// its name must still run the script, as one word.
TEST_F(HookScript, TheRegisteredCommandRunsTheInstalledScript) {
  const auto odd_home = root.path() / "it's my home";
  // USERPROFILE is cleared so that HOME alone decides where the command puts its files.
  ScopedEnv profile("USERPROFILE", std::nullopt);
  ScopedEnv home_env("HOME", odd_home.string());
  CommandTable table;
  register_claude_hook_commands(table);
  CommandContext context;
  // Installs the script below odd_home and writes the settings file whose command is read back
  // next.
  ASSERT_TRUE(marplune::testing::call_command(table, "set_claude_hook", Json{{"enabled", true}}, context));

  const Json settings = Json::parse(read_whole_file(odd_home / ".claude" / "settings.json").value_or("null"));
  const std::string command = settings["hooks"]["Notification"][0]["hooks"][0]["command"];
  // The path contains blanks and a quote, so the stored command has to begin with a single quote.
  // Left bare, a shell would split it at the first blank.
  EXPECT_EQ(command.front(), '\'');
  provide({});
  auto variables = environment(port());
  // The script is given the same home it was installed in. The port still comes from the
  // environment, as no port is written to a settings file here.
  variables["HOME"] = odd_home.string();
  // Passing the stored text to `sh -c` has the shell undo the quoting, which comparing strings
  // would not prove. A post that arrives means the whole path came out as one word.
  const auto result = run_with_input({"/bin/sh", "-c", command}, R"({"cwd": "/w/hive"})", variables);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(result.requests.size(), 1u);
  EXPECT_EQ(Json::parse(result.requests[0].body), (Json{{"title", "Claude Code"}, {"body", "Notification in hive"}}));
}

}  // namespace
}  // namespace marplune::commands
