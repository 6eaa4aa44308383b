/*
 * Sends spawn_bee calls through mcp_call_tool to the fakes of a ToolHarness, then compares the
 * configuration that reached the fake registry with the events that were announced. The tables
 * lead from JSON arguments to a folder, a parent and a project, with the defaults borrowed from
 * bees already in the registry. An agent that comes without a command takes another path: the
 * settings text is read and a command line is picked from its agent tools, a choice the last test
 * checks by calling agent_command_for directly. Each spawn runs on a harness of its own, so no
 * bee, event or read count carries over.
 */
#include "mcp_tools/spawn_bee_tool.hpp"

#include <gtest/gtest.h>

#include "mcp_tools/fake_tool_services.hpp"
#include "mcp_tools/tool_table.hpp"

namespace marplune::mcp_tools {
namespace {

using testing::BeeStatus;
using testing::ToolHarness;

// The harness clock is set to this value, so the new id can be written out in full: the name "a"
// gives "queen/a-1700000000000".
constexpr std::int64_t kNow = 1'700'000'000'000;

// The payload of the first event called `name`.
std::optional<Json> event(const ToolHarness& harness, const std::string& name) {
  const auto named = harness.events.named(name);
  // An event that was not sent comes back as nullopt, so a test can assert on it before reading;
  // front() on an empty vector would be undefined behaviour.
  if (named.empty()) return std::nullopt;
  return named.front().json();
}

// A given folder is stored exactly as written, but trailing slashes do not count when a parent is
// sought by folder: "/repo//" still finds "main" in "/repo", while "/repo\" and "/Repo" find
// nobody. A given parent_id need not name a bee in the registry: "boss" is not there and is still
// used, and even an empty string counts as given.
TEST(SpawnBee, ArgumentsResolveToTheConfigurationAndTheEvents) {
  struct Case {
    std::string label;
    std::string arguments;
    // When not empty, the call must be refused with this text, and the fields below are not looked
    // at.
    std::string error = {};
    // Of the spawned configuration and the "queen:bee-spawned" payload.
    std::string command = {};
    // An empty string and nullopt differ: "" is a folder that was given and is passed on, nullopt
    // means that there is none.
    std::optional<std::string> working_dir = {};
    std::string type = "command";
    std::string project = {};
    // Null stands for no parent, and then no promotion may be announced either. An empty string is
    // a parent like any other.
    Json parent = nullptr;
    // Only entries whose JSON value is a string get through: of A "1", B 2, C null, D "" and E [],
    // A and D are left.
    std::map<std::string, std::string> env = {};
  };
  // The registry holds, oldest first: a queen bee in /q, a stopped bee in /s, and "main" in /repo.
  const std::vector<Case> cases{
      {.label = "not an object", .arguments = "[]", .error = "missing 'name'"},
      {.label = "name a number", .arguments = R"({"name":5,"command":"x"})", .error = "missing 'name'"},
      {.label = "no command, no type", .arguments = R"({"name":"a"})", .error = "missing 'command'"},
      {.label = "no command, type Agent", .arguments = R"({"name":"a","type":"Agent"})", .error = "missing 'command'"},
      {.label = "command and defaults",
       .arguments = R"({"name":"a","command":"make"})",
       .command = "make",
       .working_dir = "/repo",
       .type = "command",
       .project = "/repo",
       .parent = "main"},
      {.label = "type kept as given",
       .arguments = R"({"name":"a","command":"x","type":"daemon"})",
       .command = "x",
       .working_dir = "/repo",
       .type = "daemon",
       .project = "/repo",
       .parent = "main"},
      {.label = "type not a string",
       .arguments = R"({"name":"a","command":"x","type":3})",
       .command = "x",
       .working_dir = "/repo",
       .type = "command",
       .project = "/repo",
       .parent = "main"},
      {.label = "agent with command skips settings",
       .arguments = R"({"name":"a","command":"claude -c","type":"agent"})",
       .command = "claude -c",
       .working_dir = "/repo",
       .type = "agent",
       .project = "/repo",
       .parent = "main"},
      {.label = "empty command is a command",
       .arguments = R"({"name":"a","command":""})",
       .command = "",
       .working_dir = "/repo",
       .type = "command",
       .project = "/repo",
       .parent = "main"},
      {.label = "empty working_dir used as is",
       .arguments = R"({"name":"a","command":"x","working_dir":""})",
       .command = "x",
       .working_dir = "",
       .type = "command",
       .project = "",
       .parent = nullptr},
      {.label = "given folder, parent by trailing slash",
       .arguments = R"({"name":"a","command":"x","working_dir":"/repo//"})",
       .command = "x",
       .working_dir = "/repo//",
       .type = "command",
       .project = "/repo//",
       .parent = "main"},
      {.label = "folder with trailing backslash",
       .arguments = R"({"name":"a","command":"x","working_dir":"/repo\\"})",
       .command = "x",
       .working_dir = "/repo\\",
       .type = "command",
       .project = "/repo\\",
       .parent = nullptr},
      {.label = "folder differing in case",
       .arguments = R"({"name":"a","command":"x","working_dir":"/Repo"})",
       .command = "x",
       .working_dir = "/Repo",
       .type = "command",
       .project = "/Repo",
       .parent = nullptr},
      {.label = "project and parent given",
       .arguments = R"({"name":"a","command":"x","project_id":"p1","parent_id":"boss"})",
       .command = "x",
       .working_dir = "/repo",
       .type = "command",
       .project = "p1",
       .parent = "boss"},
      {.label = "empty parent given",
       .arguments = R"({"name":"a","command":"x","parent_id":""})",
       .command = "x",
       .working_dir = "/repo",
       .type = "command",
       .project = "/repo",
       .parent = ""},
      {.label = "env strings only",
       .arguments = R"({"name":"a","command":"x","env":{"A":"1","B":2,"C":null,"D":"","E":[]}})",
       .command = "x",
       .working_dir = "/repo",
       .type = "command",
       .project = "/repo",
       .parent = "main",
       .env = {{"A", "1"}, {"D", ""}}},
  };
  for (const auto& c : cases) {
    ToolHarness harness;
    harness.clock.millis = kNow;
    // The order of adding is the order of age. The first bee is passed over for its queen/ id and
    // the second because it is stopped, so "main" lends "/repo" and becomes the parent when the
    // arguments name neither.
    harness.bees.add("queen/old-1", "/q");
    harness.bees.add("stopped", "/s", BeeStatus::Stopped);
    harness.bees.add("main", "/repo");
    const auto result = mcp_call_tool("spawn_bee", Json::parse(c.arguments), harness.services);
    if (!c.error.empty()) {
      // If the call succeeds against expectation, its JSON goes into the comparison, so the
      // failure message shows what came back.
      EXPECT_EQ(result ? to_compact(*result) : result.error(), c.error) << c.label;
      // Arguments are checked before the registry is touched: a refused call leaves neither a
      // recorded call nor an event.
      EXPECT_EQ(harness.bees.calls(), std::vector<std::string>{}) << c.label;
      EXPECT_TRUE(harness.events.events().empty()) << c.label;
      continue;
    }
    // ASSERT leaves the whole test, later rows included, so it is kept for values that the
    // following lines dereference; the other checks use EXPECT and let the table run on.
    ASSERT_TRUE(result) << c.label << ": " << result.error();
    const std::string id = "queen/a-" + std::to_string(kNow);
    EXPECT_EQ(to_compact(*result), R"({"beeId":")" + id + R"(","pid":103,"status":"running"})") << c.label;
    const auto spawned = harness.bees.bee(id);
    ASSERT_TRUE(spawned) << c.label;
    EXPECT_EQ(spawned->config.command, c.command) << c.label;
    EXPECT_EQ(spawned->config.working_dir, c.working_dir) << c.label;
    EXPECT_EQ(spawned->config.type, c.type) << c.label;
    // Copied into a std::map so that the comparison does not depend on the order in which the
    // configuration holds its variables.
    EXPECT_EQ((std::map<std::string, std::string>(spawned->config.env.begin(), spawned->config.env.end())), c.env)
        << c.label;
    // Each row that gets this far gives a command, even the one of type "agent", so the settings
    // must stay unread.
    EXPECT_EQ(harness.settings.reads, 0) << c.label;

    const auto payload = event(harness, "queen:bee-spawned");
    ASSERT_TRUE(payload) << c.label;
    // The whole object is compared, so an added or dropped key fails here as surely as a wrong
    // value. The project is the folder as written, "/repo//" included, unless project_id is given,
    // as with "p1".
    EXPECT_EQ(*payload, (Json{{"beeId", id},
                              {"command", c.command},
                              {"name", "a"},
                              {"parentBeeId", c.parent},
                              {"pid", 103},
                              {"projectId", c.project},
                              {"status", "running"},
                              {"type", c.type},
                              {"workingDir", c.working_dir ? Json(*c.working_dir) : Json(nullptr)}}))
        << c.label;
    // What a page that loads later reads back: the same parent and project as the event's.
    const auto placement = harness.bees.queen_placement(id);
    ASSERT_TRUE(placement) << c.label;
    EXPECT_EQ(placement->parent_bee_id ? Json(*placement->parent_bee_id) : Json(nullptr), c.parent) << c.label;
    EXPECT_EQ(placement->project_id, c.project) << c.label;
    const auto promoted = event(harness, "queen:promote-orchestrator");
    const auto events = harness.events.events();
    // With nobody to promote, the spawn announcement is the one event sent.
    if (c.parent.is_null()) {
      EXPECT_EQ(events.size(), 1u) << c.label;
    } else {
      ASSERT_TRUE(promoted) << c.label;
      EXPECT_EQ(*promoted, (Json{{"beeId", c.parent}})) << c.label;
      // The promotion goes out before the child is announced, so a listener that takes events in
      // order has the parent marked when its child arrives.
      EXPECT_EQ(events.front().name, "queen:promote-orchestrator") << c.label;
      EXPECT_TRUE(harness.bees.is_orchestrator(c.parent.get<std::string>())) << c.label << ": kept for a later page";
    }
  }
}

// The search ends at the first running bee that is not the queen's, whether or not that bee has a
// folder. In the third row "first" has none and "second" is not asked, so the new bee gets no
// folder and no parent.
TEST(SpawnBee, DefaultFolderComesFromTheOldestRunningBeeNotStartedByTheQueen) {
  struct Case {
    std::string label;
    // Fills the registry before the call, oldest bee first.
    std::function<void(testing::FakeBees&)> arrange;
    std::optional<std::string> working_dir;
    std::string project;
  };
  const std::vector<Case> cases{
      {"no bees", [](testing::FakeBees&) {}, std::nullopt, "queen"},
      {"only queen bees", [](testing::FakeBees& b) { b.add("queen/x-1", "/x"); }, std::nullopt, "queen"},
      {"first has no folder, search stops there",
       [](testing::FakeBees& b) {
         b.add("first", std::nullopt);
         b.add("second", "/second");
       },
       std::nullopt, "queen"},
      {"oldest wins",
       [](testing::FakeBees& b) {
         // The oldest of the three, but not running, so "/older" is expected and not "/c".
         b.add("crashed", "/c", BeeStatus::Crashed);
         b.add("older", "/older");
         b.add("newer", "/newer");
       },
       "/older", "/older"},
  };
  for (const auto& c : cases) {
    ToolHarness harness;
    c.arrange(harness.bees);
    const auto result = mcp_call_tool("spawn_bee", Json{{"name", "n"}, {"command", "x"}}, harness.services);
    ASSERT_TRUE(result) << c.label;
    const auto spawned = harness.bees.bee((*result)["beeId"].get<std::string>());
    ASSERT_TRUE(spawned) << c.label;
    EXPECT_EQ(spawned->config.working_dir, c.working_dir) << c.label;
    const auto payload = event(harness, "queen:bee-spawned");
    ASSERT_TRUE(payload);
    // With no folder to take the project from, it is "queen". That differs from an empty
    // working_dir in the arguments, which the table above expects to give an empty project.
    EXPECT_EQ((*payload)["projectId"], c.project) << c.label;
    // No folder means no automatic parent; with one, the lender is also the parent.
    EXPECT_EQ((*payload)["parentBeeId"].is_null(), !c.working_dir.has_value()) << c.label;
  }
}

TEST(SpawnBee, ASpawnFailureIsReportedAndAnnouncesNothing) {
  ToolHarness harness;
  // The fake's spawn fails with this error; the agent sees its message behind the prefix "PTY
  // error: ".
  harness.bees.spawn_error = AppError::pty("openpty failed");
  const auto result = mcp_call_tool("spawn_bee", Json{{"name", "n"}, {"command", "x"}}, harness.services);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "PTY error: openpty failed");
  EXPECT_TRUE(harness.events.events().empty());
}

TEST(SpawnBee, AnAgentWithoutCommandTakesItFromTheSettingsDocument) {
  ToolHarness harness;
  // No tool is called "Reviewer", so this entry is reached through its detectedType "claude".
  // Command and defaultArgs are joined by a space into "claude --verbose".
  harness.settings.text =
      R"({"agentTools":[{"name":"Claude","command":"claude","defaultArgs":"--verbose","enabled":true,"detectedType":"claude"}]})";
  const auto result = mcp_call_tool("spawn_bee", Json{{"name", "Reviewer"}, {"type", "agent"}}, harness.services);
  ASSERT_TRUE(result) << result.error();
  const auto spawned = harness.bees.bee((*result)["beeId"].get<std::string>());
  ASSERT_TRUE(spawned);
  EXPECT_EQ(spawned->config.command, "claude --verbose");
  EXPECT_EQ(spawned->config.type, "agent");
  EXPECT_EQ(harness.settings.reads, 1);
}

// An enabled entry matches when the bee's name equals its name or its detectedType, in any case;
// failing that, an entry whose detectedType is exactly "claude" is taken. So "CODEX" gets the
// second entry although a claude one stands before it, and "Claude" passes its disabled namesake
// and ends at "Other" with "on". The string "true" does not enable an entry.
TEST(AgentCommandFor, LooksUpEnabledToolsByNameThenFallsBackToClaude) {
  const auto entry = [](std::string name, std::string type, bool enabled, std::optional<std::string> command = "cmd-x",
                        std::string args = "") {
    Json tool{{"name", name}, {"detectedType", type}, {"enabled", enabled}, {"defaultArgs", args}};
    // A missing key and an empty value give different results: without the key the command is
    // "claude", with "" it stays empty.
    if (command) tool["command"] = *command;
    return tool;
  };
  const auto document = [](Json tools) { return to_compact(Json{{"agentTools", tools}}); };
  struct Case {
    std::string label;
    std::string name;
    // Nullopt stands for settings that could not be read, which has its own message, apart from
    // the one for text that does not parse.
    std::optional<std::string> settings;
    // Holds the command line or the error text, whichever the row leads to.
    std::string outcome;
  };
  const std::vector<Case> cases{
      {"no file", "x", std::nullopt, "Could not read Marplune settings. Configure Agent Tools in Settings > Agents."},
      {"not JSON", "x", "{nope", "Invalid settings file"},
      {"agentTools an object", "x", R"({"agentTools":{}})", "No agent tools configured in Marplune settings"},
      {"root an array", "x", "[]", "No agent tools configured in Marplune settings"},
      {"empty list", "x", R"({"agentTools":[]})",
       "No matching enabled agent tool found. Configure in Settings > Agents."},
      {"name in another case", "CODEX",
       document(Json::array({entry("Claude", "claude", true, "claude"), entry("Codex", "codex", true, "codex")})),
       "codex"},
      {"detected type in any case", "GEMINI", document(Json::array({entry("My Gem", "gemini", true, "gem")})), "gem"},
      {"sigma folded as a final sigma", "ΟΔΟΣ", document(Json::array({entry("οδος", "x", true, "greek")})), "greek"},
      {"fallback to claude", "Test Runner",
       document(Json::array({entry("Codex", "codex", true, "codex"), entry("C", "claude", true, "claude")})), "claude"},
      {"fallback is case-sensitive", "Test Runner", document(Json::array({entry("C", "Claude", true, "claude")})),
       "No matching enabled agent tool found. Configure in Settings > Agents."},
      {"disabled never taken", "Claude",
       document(Json::array({entry("Claude", "claude", false, "off"), entry("Other", "claude", true, "on")})), "on"},
      {"no command means claude", "a", document(Json::array({entry("a", "a", true, std::nullopt)})), "claude"},
      {"empty command kept", "a", document(Json::array({entry("a", "a", true, "")})), ""},
      {"one default argument", "a", document(Json::array({entry("a", "a", true, "amp", "--yes")})), "amp --yes"},
      {"enabled not a boolean", "a", R"({"agentTools":[{"name":"a","enabled":"true","command":"z"}]})",
       "No matching enabled agent tool found. Configure in Settings > Agents."},
  };
  for (const auto& c : cases) {
    const auto result = agent_command_for(c.name, c.settings);
    EXPECT_EQ(result ? *result : result.error(), c.outcome) << c.label;
  }
}

}  // namespace
}  // namespace marplune::mcp_tools
