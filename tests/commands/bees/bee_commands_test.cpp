/*
 * Drives the bee commands through the dispatcher against a process manager that starts real shell
 * commands, and checks replies, listings, events and the output sent to page channels. A spawn
 * carries a channel reference, which the context resolves to a channel on the fake host; the
 * child's output arrives there later, so tests wait for it, while replies can be checked at once.
 * One host serves the shared state, the events and the channels, and so sees all that a page would
 * get.
 */
#include "commands/bees/bee_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "app/shared_state.hpp"
#include "commands/dispatcher.hpp"
#include "desktop/fake_host.hpp"
#include "desktop/page_bridge.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace marplune::commands {
namespace {

// The bee commands on a real registry with real child processes; channels go to a headless host.
struct BeeCommands : ::testing::Test {
  std::shared_ptr<desktop::FakeHost> host = std::make_shared<desktop::FakeHost>();
  // Built from host, so host must stay declared above it.
  app::SharedState state = app::make_shared_state(host);
  CommandTable table;
  CommandContext context;

  void SetUp() override {
    register_bee_commands(table);
    context.process_manager = state.process_manager;
    context.events = host;
    // A reference that cannot be parsed gives a null channel, which the command reports as an
    // invalid `channel` argument.
    context.resolve_channel = [this](const Json& reference) -> ChannelPtr {
      auto id = desktop::parse_channel_reference(reference);
      return id ? host->open_channel(*id) : nullptr;
    };
  }
  // The children sleep for 30 seconds or wait for input, so without this they would outlive the
  // test that started them.
  void TearDown() override { state.process_manager->kill_all(); }

  CommandReply call(const std::string& command, const Json& arguments) {
    return dispatch(table, command, arguments, context);
  }
  // The id doubles as the name, and a null projectDir means that no project is given. For example,
  // spawn_args("p/a", "sleep 30") has {"command": "sleep 30"} as its config and "__CHANNEL__:1" as
  // its channel. Tests change single members of the result for their own case.
  static Json spawn_args(const std::string& id, const std::string& command, int channel = 1) {
    return {{"beeId", id},
            {"name", id},
            {"config", {{"command", command}}},
            {"interactive", false},
            {"channel", "__CHANNEL__:" + std::to_string(channel)},
            {"projectDir", nullptr}};
  }
  // Joins the channel's messages in the order they came. Output may be split between messages at
  // any byte, so a search has to run over the joined text.
  std::string channel_text(std::uint64_t channel) const {
    std::string text;
    for (const auto& message : host->channel_messages()) {
      if (message.channel == channel) text.append(message.bytes.begin(), message.bytes.end());
    }
    return text;
  }
};

TEST_F(BeeCommands, SpawnStreamsOutputToTheChannelAndAttachReplaysIt) {
  // The sleep keeps the process alive after it has printed; without it the status could already be
  // something other than running, with an exit code set.
  auto spawned = call("spawn_bee", spawn_args("p/echo", "printf 'hello from a bee'; sleep 30"));
  ASSERT_TRUE(spawned) << spawned.error();
  const Json info = Json::parse(*spawned);
  EXPECT_EQ(info["id"], "p/echo");
  EXPECT_EQ(info["status"], "running");
  EXPECT_TRUE(info["exitCode"].is_null());
  ASSERT_TRUE(testing::eventually([&] { return channel_text(1).find("hello from a bee") != std::string::npos; }));

  auto replay = call("attach_channel", {{"beeId", "p/echo"}, {"channel", "__CHANNEL__:2"}});
  ASSERT_TRUE(replay) << replay.error();
  std::string replayed;
  // The earlier output comes back in the reply itself, as an array of byte values, and not through
  // channel 2.
  for (const Json& byte : Json::parse(*replay)) replayed.push_back(static_cast<char>(byte.get<int>()));
  EXPECT_NE(replayed.find("hello from a bee"), std::string::npos);
}

TEST_F(BeeCommands, ASecondSpawnOfAnIdReplacesTheFirstAndRestartOfAnUnknownIdSpawns) {
  auto first = call("spawn_bee", spawn_args("p/a", "sleep 30"));
  ASSERT_TRUE(first) << first.error();
  auto second = call("restart_bee", spawn_args("p/a", "sleep 30"));
  ASSERT_TRUE(second) << second.error();
  // The new pid shows that a process was really started, and the listing's size below shows that
  // the old record was replaced and not kept beside it.
  EXPECT_NE(Json::parse(*first)["pid"], Json::parse(*second)["pid"]);
  EXPECT_EQ(Json::parse(*call("list_bees", Json::object())).size(), 1u);

  auto fresh = call("restart_bee", spawn_args("p/new", "sleep 30"));
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(Json::parse(*fresh)["status"], "running");
}

// A page that loads while bees run learns from the listing where each goes: its type, whether the
// queen's bees work for it, and for a bee of the queen's the bee it works for and the project she
// named, kept across a restart of the same id, by the queen or by the page.
TEST_F(BeeCommands, TheListingTellsALatePageEachBeesTypeAndWhereAQueenBeeBelongs) {
  Json agent = spawn_args("queen/helper-1", "sleep 30");
  // "p/web" sets no type, and the listing then shows it as "command".
  agent["config"]["type"] = "agent";
  ASSERT_TRUE(call("spawn_bee", agent));
  ASSERT_TRUE(call("spawn_bee", spawn_args("p/web", "sleep 30", 2)));
  state.process_manager->record_queen_placement("queen/helper-1", {std::string("p/web"), "/p"});
  // Notes about ids that were never spawned are accepted but must not turn up as bees; comparing
  // the whole map below proves it for both kinds.
  state.process_manager->record_queen_placement("queen/never-spawned", {std::nullopt, "/q"});
  state.process_manager->record_orchestrator("p/web");
  state.process_manager->record_orchestrator("p/never-spawned");

  // Drops the members that differ from run to run or that this test does not look at. The rest is
  // compared exactly, so "p/web" must have no parentBeeId or projectId at all, not even as null.
  const auto listed = [&] {
    std::map<std::string, Json> by_id;
    for (Json record : Json::parse(*call("list_bees", Json::object()))) {
      for (const char* key : {"name", "command", "workingDir", "status", "exitCode", "pid", "group", "startedAt"}) {
        record.erase(key);
      }
      by_id.emplace(record["id"].get<std::string>(), record);
    }
    return by_id;
  };
  const std::map<std::string, Json> expected{
      {"queen/helper-1",
       Json::parse(
           R"({"id":"queen/helper-1","type":"agent","orchestrator":false,"parentBeeId":"p/web","projectId":"/p"})")},
      {"p/web", Json::parse(R"({"id":"p/web","type":"command","orchestrator":true})")},
  };
  EXPECT_EQ(listed(), expected);

  // The restarts pass only spawn arguments and nothing is recorded again, so parent, project and
  // orchestrator flag must come from what is kept under the id.
  ASSERT_TRUE(call("restart_bee", agent));
  ASSERT_TRUE(call("restart_bee", spawn_args("p/web", "sleep 30", 3)));
  EXPECT_EQ(listed(), expected);

  // The page restarts a bee by killing it and spawning it again under its id.
  ASSERT_TRUE(call("kill_bee", {{"beeId", "queen/helper-1"}}));
  // The record is gone as soon as kill replies, while the placement is kept for the spawn that
  // follows.
  EXPECT_FALSE(listed().contains("queen/helper-1"));
  ASSERT_TRUE(call("spawn_bee", agent));
  EXPECT_EQ(listed(), expected);
}

// Uptimes shown by a page that loads later count from the spawn, not from the page's load; a
// restart starts the count again.
TEST_F(BeeCommands, TheListingTellsWhenEachBeeStarted) {
  const auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Takes the first record, so it works only while exactly one bee is listed. The value is in
  // milliseconds since the Unix epoch.
  const auto started = [&] { return Json::parse(*call("list_bees", Json::object())).at(0).at("startedAt"); };
  const auto before = now_ms();
  ASSERT_TRUE(call("spawn_bee", spawn_args("p/web", "sleep 30")));
  const auto first = started();
  ASSERT_TRUE(first.is_number_integer());
  EXPECT_GE(first.get<std::int64_t>(), before);
  EXPECT_LE(first.get<std::int64_t>(), now_ms());

  // Taken after the first spawn, so a start time carried over from it would be smaller than this
  // and fail the check below, unless both fell in the same millisecond.
  const auto between = now_ms();
  ASSERT_TRUE(call("restart_bee", spawn_args("p/web", "sleep 30", 2)));
  EXPECT_GE(started().get<std::int64_t>(), between);
}

TEST_F(BeeCommands, KillOfAnUnknownIdSucceedsAndStillReportsStopped) {
  EXPECT_EQ(call("kill_bee", {{"beeId", "p/ghost"}}), CommandReply(std::string("null")));
  // The event may reach the host after the reply, so the test waits for it. A page that still
  // shows the bee can then drop it, although there was no process to kill and hence no exit code.
  ASSERT_TRUE(testing::eventually([&] { return !host->events().empty(); }));
  EXPECT_EQ(host->events().front().name, "bee:status:p/ghost");
  EXPECT_EQ(Json::parse(host->events().front().payload_json),
            Json::parse(R"({"beeId":"p/ghost","status":"stopped","exitCode":null})"));
}

TEST_F(BeeCommands, ErrorsAreTheRegistrysAndTheArgumentReadersTexts) {
  auto running = call("spawn_bee", spawn_args("p/cat", "cat"));
  ASSERT_TRUE(running) << running.error();
  // The calls run in order while the array is built, before any comparison. The first two show
  // that writing no bytes and resizing succeed on a running bee, so the errors after them are due
  // to the unknown id or the malformed reference.
  const std::pair<CommandReply, CommandReply> cases[] = {
      {call("write_pty", {{"beeId", "p/cat"}, {"data", Json::array()}}), std::string("null")},
      {call("resize_pty", {{"beeId", "p/cat"}, {"cols", 120}, {"rows", 40}}), std::string("null")},
      {call("write_pty", {{"beeId", "p/none"}, {"data", {104, 105}}}), std::unexpected("Process not found: p/none")},
      {call("resize_pty", {{"beeId", "p/none"}, {"cols", 80}, {"rows", 24}}),
       std::unexpected("Process not found: p/none")},
      {call("attach_channel", {{"beeId", "p/none"}, {"channel", "__CHANNEL__:3"}}),
       std::unexpected("Process not found: p/none")},
      {call("attach_channel", {{"beeId", "p/cat"}, {"channel", "channel 3"}}),
       std::unexpected("invalid args `channel` for command `attach_channel`: invalid type: \"channel 3\", expected a "
                       "string of the form __CHANNEL__:<id>")},
  };
  for (const auto& [reply, expected] : cases) EXPECT_EQ(reply, expected);
  auto no_command = call("spawn_bee", {{"beeId", "p/x"},
                                       {"name", "x"},
                                       {"config", Json::object()},
                                       {"interactive", false},
                                       {"channel", "__CHANNEL__:1"}});
  ASSERT_FALSE(no_command);
  // The config is there but has no command in it, so the error is reported against `config`. Only
  // the start is compared, which leaves the wording of the reason open.
  EXPECT_TRUE(no_command.error().starts_with("invalid args `config` for command `spawn_bee`: ")) << no_command.error();
}

// A relative folder is the project's: against this program's current folder it meant the home
// folder, served to anyone by a web server bee. A folder that is not one is refused, never
// replaced by another, and the listing names the folder the bee really runs in.
TEST_F(BeeCommands, AWorkingFolderIsTakenInTheProjectAndOneThatIsNoFolderIsRefused) {
  testing::TempDir project;
  std::filesystem::create_directory(project.path() / "site");
  project.write("plain", "a file, not a folder");
  // The link points to itself, so it exists as a name but can never be resolved to a folder.
  std::filesystem::create_symlink("loop", project.path() / "loop");
  const std::string folder = project.path().string();

  const auto spawn_in = [&](const std::string& id, const Json& working_dir, const Json& project_dir) {
    Json args = spawn_args(id, "pwd; exec sleep 30");
    args["config"]["working_dir"] = working_dir;
    args["projectDir"] = project_dir;
    return call("spawn_bee", args);
  };
  // pwd -P prints the path with all links resolved, and the temporary folder may itself lie behind
  // one. The child's output is therefore compared with the canonical path, and the reply with the
  // path as it was given.
  const auto site = std::filesystem::canonical(project.path() / "site").string();
  const struct {
    const char* name;
    Json working_dir;
    Json project_dir;
    std::string shown;  // the folder the reply names
  } runs[] = {
      {"relative", "site", folder, folder + "/site"},
      {"relative, tidied", "./site/", folder, folder + "/site"},
      {"absolute, whatever the project", folder + "/site", nullptr, folder + "/site"},
  };
  // Each run has its own channel and id, from 10 and "p/10" upwards, so one bee's output cannot
  // pass for another's.
  int channel = 10;
  for (const auto& run : runs) {
    const std::string id = std::string("p/") + std::to_string(channel);
    // exec puts sleep in the shell's place, so the bee goes on running as one process.
    Json args = spawn_args(id, "pwd -P; exec sleep 30", channel);
    args["config"]["working_dir"] = run.working_dir;
    args["projectDir"] = run.project_dir;
    auto spawned = call("spawn_bee", args);
    ASSERT_TRUE(spawned) << run.name << ": " << spawned.error();
    EXPECT_EQ(Json::parse(*spawned)["workingDir"], run.shown) << run.name;
    // The child writes to a terminal, which turns its newline into "\r\n".
    EXPECT_TRUE(testing::eventually([&] { return channel_text(channel).starts_with(site + "\r\n"); }))
        << run.name << ": ran in " << channel_text(channel);
    ++channel;
  }

  const struct {
    const char* name;
    Json working_dir;
    Json project_dir;
    std::string error;
  } refused[] = {
      {"missing", "missing", folder, "PTY error: working folder " + folder + "/missing does not exist"},
      {"a file", "plain", folder, "PTY error: working folder " + folder + "/plain does not exist"},
      {"a loop of links", folder + "/loop", nullptr, "PTY error: working folder " + folder + "/loop does not exist"},
      {"relative without a project", "site", nullptr,
       "PTY error: working folder site is relative, and no project folder was given to resolve it against"},
  };
  for (const auto& row : refused) {
    auto spawned = spawn_in("p/refused", row.working_dir, row.project_dir);
    ASSERT_FALSE(spawned) << row.name;
    EXPECT_EQ(spawned.error(), row.error) << row.name;
  }
  // The three bees that were started are still asleep and still listed, so any further record
  // would come from a refused spawn.
  EXPECT_EQ(Json::parse(*call("list_bees", Json::object())).size(), std::size(runs)) << "a refused bee is not listed";
}

}  // namespace
}  // namespace marplune::commands
