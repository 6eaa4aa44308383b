// The hook script that Claude Code runs, run for real by bash with the real jq and curl, against
// the real server on a port the system chose and that only MARPLUNE_PORT tells it.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/agent_tools/claude_hook_script.hpp"
#include "mcp_server/mcp_server.hpp"
#include "mcp_tools/fake_tool_services.hpp"
#include "platform/process_runner.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace marplune::mcp_server {
namespace {

namespace fs = std::filesystem;

// Follows one hook run from end to end: the script reads its input from stdin, finds the session's
// name in files next to the transcript, and posts to the server, whose events are then compared
// with the input.
TEST(HookScriptToServer, PostsTheNotificationAndTheSessionNameThatTheServerAnnounces) {
  auto events = std::make_shared<testing::RecordingSink>();
  auto port_state = std::make_shared<McpPortState>();
  const auto server = start_mcp_server({.bees = std::make_shared<testing::FakeBees>(),
                                        .events = events,
                                        .notifier = std::make_shared<testing::FakeNotifier>(),
                                        .settings = std::make_shared<testing::FixedSettings>(),
                                        .clock = std::make_shared<testing::FixedClock>(),
                                        .sleeper = std::make_shared<testing::RecordingSleeper>(),
                                        .port_state = port_state,
                                        .register_port = nullptr},
                                       {});
  ASSERT_NE(server, nullptr);

  testing::TempDir root;
  // The script's text comes from the program itself and is written out unchanged, so what bash
  // runs here is what the program supplies.
  const auto script = root.write("hooks/on-agent-stop.sh", std::string(commands::claude_hook_script()));
  // The transcript is left empty and its session id, s1, is listed in the sessions-index.json
  // beside it. The summary "Fix the parser" stands only in that index, so the name expected below
  // shows that the index was read.
  const auto transcript = root.path() / "projects" / "repo" / "s1.jsonl";
  root.write("projects/repo/s1.jsonl", "");
  root.write("projects/repo/sessions-index.json", R"({"entries":[{"sessionId":"s1","summary":"Fix the parser"}]})");
  const auto input = root.write("hook-input.json", to_compact(Json{{"cwd", "/work/repo"},
                                                                   {"session_id", "s1"},
                                                                   {"transcript_path", transcript.string()},
                                                                   {"message", "Claude needs your permission"}}));
  // An empty home directory keeps the result independent of the files of whoever runs the tests,
  // such as a .curlrc that curl would read.
  fs::create_directories(root.path() / "home");

  // With sh -c, the first argument after the command becomes $0 and the rest become "$@". The
  // shell therefore runs "exec /bin/bash script < input", which feeds the JSON to stdin without
  // quoting any path into the command. Because of exec, the exit code checked below is that of
  // bash.
  const auto run = platform::run_capture(
      {"/bin/sh", "-c", "exec \"$@\" < \"$0\"", input.string(), "/bin/bash", script.string()},
      {.working_dir = root.path(),
       .environment = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"},
                                                         {"HOME", (root.path() / "home").string()},
                                                         {"MARPLUNE_PORT", std::to_string(server->port())}},
       .time_limit = testing::kHangLimit});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->stderr_text;

  // Read as soon as the script has ended, with no further wait: both posts must have had their
  // effect by then.
  const auto seen = events->events();
  // Stops the test on a wrong count, since the lines below index both entries.
  ASSERT_EQ(seen.size(), 2u);
  // The order is part of the check: the notification comes first and the rename second.
  EXPECT_EQ(seen[0].name, "hook:notify");
  // The body is the message of the hook input, while the title is not in that input and is added
  // on the way.
  EXPECT_EQ(to_compact(seen[0].json()), R"({"body":"Claude needs your permission","title":"Claude Code"})");
  EXPECT_EQ(seen[1].name, "hook:rename");
  EXPECT_EQ(to_compact(seen[1].json()), R"({"cwd":"/work/repo","name":"Fix the parser"})");
}

}  // namespace
}  // namespace marplune::mcp_server
