/*
 * Runs the queen's tools through mcp_call_tool against a harness of fakes and checks the value or
 * error text together with the side effects: calls on the registry, events, pauses and
 * notifications. Most tests are tables, and a fresh harness is built for each row so that no
 * recorded call or event carries over to the next. The later tests cover what happens to bytes:
 * how output becomes valid text or base64, and how typed text is translated before it is written
 * to a bee.
 */
#include "mcp_tools/bee_tools.hpp"

#include <gtest/gtest.h>

#include "mcp_tools/fake_tool_services.hpp"
#include "mcp_tools/input_translation.hpp"
#include "mcp_tools/tool_table.hpp"

namespace marplune::mcp_tools {
namespace {

using testing::ToolHarness;

// One row of a table test: a tool call and everything it should leave behind. Rows name the fields
// they need and leave the rest at their defaults.
struct ToolCase {
  std::string label;
  std::string tool;
  std::string arguments;
  // Compact JSON of the value, or the error text when `fails`.
  std::string outcome;
  bool fails = false;
  // The default is a real expectation, not a skipped check: a row without calls demands that no
  // kill, spawn or write was recorded, and the same holds for events.
  std::vector<std::string> calls = {};
  std::vector<std::string> event_names = {};
};

// Folds value and error into one string so that a row needs a single outcome. The caller has to
// check separately which of the two it was.
std::string describe(const ToolResult& result) { return result ? to_compact(*result) : result.error(); }

std::vector<std::string> names_of(const std::vector<testing::RecordedEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event.name);
  return names;
}

// The arrange step fills the registry before the call. Adding a bee is not recorded as a call, so
// the lists compared below hold just what the tool did.
void run_cases(const std::vector<ToolCase>& cases, const std::function<void(ToolHarness&)>& arrange) {
  for (const auto& c : cases) {
    ToolHarness harness;
    arrange(harness);
    const auto result = mcp_call_tool(c.tool, Json::parse(c.arguments), harness.services);
    // Needed besides the text comparison, because describe gives the same kind of string for a
    // success and a failure.
    EXPECT_EQ(!result, c.fails) << c.label;
    EXPECT_EQ(describe(result), c.outcome) << c.label;
    EXPECT_EQ(harness.bees.calls(), c.calls) << c.label;
    EXPECT_EQ(names_of(harness.events.events()), c.event_names) << c.label;
  }
}

TEST(McpCallTool, MatchesToolNamesExactlyAndChecksBeeIdFirst) {
  // The name is settled before the arguments: an empty name with no bee_id still gives "Unknown
  // tool: ". A bee_id of the wrong type, null included, is reported as missing, and an arguments
  // value that is not an object is treated as having no members.
  const std::vector<ToolCase> cases{
      {.label = "capital letter",
       .tool = "Kill_bee",
       .arguments = R"({"bee_id":"a"})",
       .outcome = "Unknown tool: Kill_bee",
       .fails = true},
      {.label = "trailing blank",
       .tool = "kill_bee ",
       .arguments = R"({"bee_id":"a"})",
       .outcome = "Unknown tool: kill_bee ",
       .fails = true},
      {.label = "empty name", .tool = "", .arguments = "{}", .outcome = "Unknown tool: ", .fails = true},
      {.label = "arguments an array",
       .tool = "kill_bee",
       .arguments = "[]",
       .outcome = "missing 'bee_id'",
       .fails = true},
      {.label = "bee_id a number",
       .tool = "kill_bee",
       .arguments = R"({"bee_id":7})",
       .outcome = "missing 'bee_id'",
       .fails = true},
      {.label = "bee_id null",
       .tool = "get_bee_status",
       .arguments = R"({"bee_id":null})",
       .outcome = "missing 'bee_id'",
       .fails = true},
      {.label = "restart without id",
       .tool = "restart_bee",
       .arguments = "{}",
       .outcome = "missing 'bee_id'",
       .fails = true},
      {.label = "read without id",
       .tool = "read_output",
       .arguments = R"({"encoding":"base64"})",
       .outcome = "missing 'bee_id'",
       .fails = true},
      {.label = "write without id",
       .tool = "write_input",
       .arguments = R"({"data":"x"})",
       .outcome = "missing 'bee_id'",
       .fails = true},
      {.label = "list ignores bad arguments",
       .tool = "list_bees",
       .arguments = "[]",
       .outcome =
           R"([{"command":"cmd-a","exitCode":null,"group":null,"id":"a","name":"a-name","pid":100,"status":"running","workingDir":"/w"}])"},
  };
  // Bee "a" exists, so had "Kill_bee" or "kill_bee " been matched loosely, the kill would have
  // succeeded and shown up in the calls. Its pid in the listing is 100, the first one the fake
  // hands out.
  run_cases(cases, [](ToolHarness& h) { h.bees.add("a", "/w"); });
}

// Gemini CLI reads a result's JSON text as its structured content and refuses one that is not an
// object, and list_bees's value is an array: its records also go out as an object. The other
// tools' values are objects already and get nothing extra.
TEST(McpStructuredContent, IsAnObjectWhereTheValueIsNot) {
  ToolHarness harness;
  harness.bees.add("a", "/w");
  harness.bees.add("b", std::nullopt, testing::BeeStatus::Crashed);
  const auto listed = mcp_call_tool("list_bees", Json::object(), harness.services);
  ASSERT_TRUE(listed);
  const auto structured = mcp_structured_content("list_bees", *listed);
  ASSERT_TRUE(structured.has_value());
  EXPECT_TRUE(structured->is_object());
  EXPECT_EQ(*structured, Json({{"bees", *listed}}));
  // An empty listing is still wrapped, as an object with an empty array, and not left out.
  EXPECT_EQ(mcp_structured_content("list_bees", Json::array()), Json({{"bees", Json::array()}}));

  // The decision here depends on the tool's name; a name that is no tool gets nothing extra
  // either.
  for (const char* tool : {"spawn_bee", "kill_bee", "restart_bee", "get_bee_status", "read_output", "write_input",
                           "notify", "no_such_tool"}) {
    EXPECT_EQ(mcp_structured_content(tool, Json{{"success", true}}), std::nullopt) << tool;
  }
}

TEST(KillBee, SucceedsAndAnnouncesEvenForAnUnknownId) {
  ToolHarness harness;
  const auto result = mcp_call_tool("kill_bee", Json{{"bee_id", "ghost"}}, harness.services);
  ASSERT_TRUE(result);
  EXPECT_EQ(to_compact(*result), R"({"success":true})");
  // The fake notes a kill before it looks for the bee, so the call is visible although no bee
  // "ghost" was ever added.
  EXPECT_EQ(harness.bees.calls(), std::vector<std::string>{"kill ghost"});
  ASSERT_EQ(harness.events.events().size(), 1u);
  EXPECT_EQ(harness.events.events()[0].name, "queen:bee-killed");
  // The event spells the member beeId, while the tool's argument is bee_id.
  EXPECT_EQ(to_compact(harness.events.events()[0].json()), R"({"beeId":"ghost"})");
}

TEST(GetBeeStatus, ReturnsTheListingRecordOrTheRegistryError) {
  // Absent values such as exitCode and workingDir appear as null instead of being dropped, so a
  // client finds the same members in each record. For an unknown id the registry's own error text
  // comes through unchanged.
  const std::vector<ToolCase> cases{
      {.label = "known",
       .tool = "get_bee_status",
       .arguments = R"({"bee_id":"a"})",
       .outcome =
           R"({"command":"cmd-a","exitCode":null,"group":null,"id":"a","name":"a-name","pid":100,"status":"stopped","workingDir":null})"},
      {.label = "unknown",
       .tool = "get_bee_status",
       .arguments = R"({"bee_id":"b"})",
       .outcome = "Process not found: b",
       .fails = true},
  };
  run_cases(cases, [](ToolHarness& h) { h.bees.add("a", std::nullopt, testing::BeeStatus::Stopped); });
}

// A restart respawns from the configuration the bee was started with: one rebuilt from the listing
// loses the bee's environment and its agent type.
TEST(RestartBee, RespawnsFromTheStoredConfigurationUnderTheSameIdAndName) {
  ToolHarness harness;
  testing::FakeBees::Bee bee;
  bee.config.command = "claude --resume";
  bee.config.working_dir = "/repo";
  bee.config.env = {{"API_MODE", "1"}};
  bee.config.type = "agent";
  bee.config.group = "agents";
  // The name differs from the id on purpose: a restart that passed the id as the name would go
  // unnoticed if they were equal. The command, folder and group agree with the configuration
  // above, as they would after a real spawn.
  bee.info = {.id = "agent-1",
              .name = "Agent One",
              .command = bee.config.command,
              .working_dir = "/repo",
              .status = testing::BeeStatus::Crashed,
              .exit_code = 1,
              .pid = 7,
              .group = "agents",
              .started_at = std::nullopt};
  harness.bees.add(bee);

  const auto result = mcp_call_tool("restart_bee", Json{{"bee_id", "agent-1"}}, harness.services);
  ASSERT_TRUE(result) << result.error();
  // The pid changes from 7 to 100 because the fake assigns a new one on spawn; the reply must
  // describe the new process, not the killed one.
  EXPECT_EQ(to_compact(*result), R"({"beeId":"agent-1","pid":100,"status":"running"})");
  // The kill erases the record together with its configuration, so the tool has to fetch
  // configuration and name before it. Fetched afterwards, they would give "Process not found".
  EXPECT_EQ(harness.bees.calls(), (std::vector<std::string>{"kill agent-1", "spawn agent-1"}));
  // A restart pauses once, for 200 ms. The fake sleeper notes the duration and returns at once, so
  // the test does not wait.
  EXPECT_EQ(harness.sleeper.slept, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(200)});
  const auto respawned = harness.bees.bee("agent-1");
  ASSERT_TRUE(respawned);
  EXPECT_EQ(respawned->config, bee.config);
  EXPECT_EQ(respawned->info.name, "Agent One");
  EXPECT_EQ(respawned->info.status, testing::BeeStatus::Running);
  // Unlike kill_bee, a restart announces nothing, although it kills on the way.
  EXPECT_TRUE(harness.events.events().empty());
}

TEST(RestartBee, FailuresStopWhereTheyHappen) {
  // The row lists no calls, so it also proves that the lookup fails before any kill.
  const std::vector<ToolCase> unknown{
      {"unknown id kills nothing", "restart_bee", R"({"bee_id":"nope"})", "Process not found: nope", true},
  };
  run_cases(unknown, [](ToolHarness&) {});

  ToolHarness harness;
  harness.bees.add("a", "/w");
  // Makes the spawn fail after the kill has already gone through.
  harness.bees.spawn_error = AppError::pty("no pty");
  const auto result = mcp_call_tool("restart_bee", Json{{"bee_id", "a"}}, harness.services);
  EXPECT_EQ(describe(result), "PTY error: no pty");
  EXPECT_EQ(harness.bees.calls(), (std::vector<std::string>{"kill a", "spawn a"}));
  // There is no way back after a failed spawn: the old bee was removed by the kill and the failed
  // spawn adds none, so the id is unknown from here on.
  EXPECT_FALSE(harness.bees.bee("a"));
}

TEST(ReadOutput, CountsAndEncodingsFollowTheirArgumentRules) {
  const std::string forty(40, 'x');
  // A limit counts only when it is a non-negative JSON integer; a negative number, a fraction,
  // 10.0, 1e0 or a string means the whole buffer, not an error. Zero is a real limit and returns
  // nothing. With the six bytes "abcdef", a limit of 3 leaves "def", and 18446744073709551615, the
  // largest unsigned 64-bit value, must not wrap on the way. An encoding other than exactly
  // "base64", such as "BASE64", falls back to utf8.
  const std::vector<ToolCase> cases{
      {.label = "more than buffered",
       .tool = "read_output",
       .arguments = R"({"bee_id":"a","last_n_bytes":100})",
       .outcome = R"({"bytes":40,"encoding":"utf8","output":")" + forty + "\"}"},
      {.label = "newest bytes",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","last_n_bytes":3})",
       .outcome = R"({"bytes":3,"encoding":"utf8","output":"def"})"},
      {.label = "zero",
       .tool = "read_output",
       .arguments = R"({"bee_id":"a","last_n_bytes":0})",
       .outcome = R"({"bytes":0,"encoding":"utf8","output":""})"},
      {.label = "negative is no limit",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","last_n_bytes":-5})",
       .outcome = R"({"bytes":6,"encoding":"utf8","output":"abcdef"})"},
      {.label = "fraction is no limit",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","last_n_bytes":2.5})",
       .outcome = R"({"bytes":6,"encoding":"utf8","output":"abcdef"})"},
      {.label = "10.0 is no limit",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","last_n_bytes":10.0})",
       .outcome = R"({"bytes":6,"encoding":"utf8","output":"abcdef"})"},
      {.label = "exponent is no limit",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","last_n_bytes":1e0})",
       .outcome = R"({"bytes":6,"encoding":"utf8","output":"abcdef"})"},
      {.label = "string is no limit",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","last_n_bytes":"2"})",
       .outcome = R"({"bytes":6,"encoding":"utf8","output":"abcdef"})"},
      {.label = "largest count",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","last_n_bytes":18446744073709551615})",
       .outcome = R"({"bytes":6,"encoding":"utf8","output":"abcdef"})"},
      {.label = "capitals mean utf8",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","encoding":"BASE64"})",
       .outcome = R"({"bytes":6,"encoding":"utf8","output":"abcdef"})"},
      {.label = "four bytes as base64",
       .tool = "read_output",
       .arguments = R"({"bee_id":"b","encoding":"base64","last_n_bytes":4})",
       .outcome = R"({"bytes":4,"encoding":"base64","output":"Y2RlZg=="})"},
      {.label = "empty buffer as base64",
       .tool = "read_output",
       .arguments = R"({"bee_id":"e","encoding":"base64"})",
       .outcome = R"({"bytes":0,"encoding":"base64","output":""})"},
      {.label = "cut character",
       .tool = "read_output",
       .arguments = R"({"bee_id":"u"})",
       .outcome = R"({"bytes":4,"encoding":"utf8","output":"ok�"})"},
      {.label = "unknown",
       .tool = "read_output",
       .arguments = R"({"bee_id":"z"})",
       .outcome = "Process not found: z",
       .fails = true},
  };
  // Four buffers serve all rows: a long one, a short one whose ends can be told apart, an empty
  // one, and one that stops inside a character. No bee "z" is added, which the last row relies on.
  run_cases(cases, [&](ToolHarness& h) {
    h.bees.add("a", std::nullopt, testing::BeeStatus::Running, forty);
    h.bees.add("b", std::nullopt, testing::BeeStatus::Running, "abcdef");
    h.bees.add("e", std::nullopt, testing::BeeStatus::Running, "");
    // The first two bytes of the three-byte "€".
    h.bees.add("u", std::nullopt, testing::BeeStatus::Running, "ok\xE2\x82");
  });
}

TEST(ReadOutput, BinaryOutputSurvivesBase64) {
  ToolHarness harness;
  // The length is given explicitly because the first byte is zero; without it the string would be
  // built empty. The six bytes are 00 FF 1B 5B 30 6D.
  harness.bees.add("a", std::nullopt, testing::BeeStatus::Running, std::string("\x00\xff\x1b[0m", 6));
  const auto result = mcp_call_tool("read_output", Json{{"bee_id", "a"}, {"encoding", "base64"}}, harness.services);
  ASSERT_TRUE(result);
  // Base64 takes three bytes at a time: 00 FF 1B becomes "AP8b" and 5B 30 6D becomes "WzBt". There
  // is no padding because six divides evenly.
  EXPECT_EQ((*result)["output"], "AP8bWzBt");
}

// Each maximal ill-formed subsequence gives exactly one replacement, also a truncated sequence whose
// second byte is out of range (E0 80, say): that is two, not one for both bytes.
TEST(ReadOutput, ReplacesEachIllFormedSubsequenceWithOneReplacementCharacter) {
  // U+FFFD, the replacement character, in its three UTF-8 bytes.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A byte joins the sequence before it only if it could continue a valid character. After ED, A0
  // is out of range, so ED A0 80 gives three replacements, while F0 9F 90 is a valid start cut
  // short and gives one. Two literals are split before "A" and "b" because those letters are hex
  // digits and would otherwise be read as part of the \x escape.
  const std::vector<Case> cases{
      {"\xE2\x82", r},  // a cut three-byte character
      {"\xE0\x80"
       "A",
       r + r + "A"},                        // overlong start: the lead alone, then the stray byte
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF0\x9F\x90", r},                  // a cut four-byte character
      {"\xC0\xAF", r + r},                  // never-valid lead
      {"a\xFF"
       "b",
       "a" + r + "b"},
  };
  for (const auto& c : cases) {
    ToolHarness harness;
    harness.bees.add("a", std::nullopt, testing::BeeStatus::Running, c.bytes);
    const auto result = mcp_call_tool("read_output", Json{{"bee_id", "a"}}, harness.services);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["output"], c.text) << to_compact(Json((*result)["output"]));
    // The count is of raw bytes before replacement: E2 82 reports 2, although the text returned
    // for it is three bytes long.
    EXPECT_EQ((*result)["bytes"], c.bytes.size());
  }
}

TEST(TranslateTerminalInput, TurnsEnterEscapesIntoCarriageReturnsAndTabs) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Both a real line feed and the two characters backslash and n become a carriage return.
  // Characters are translated one by one, so "\r\n" gives two returns, not one. A backslash does
  // not escape another: of two backslashes before n, the first is kept and the second forms the
  // escape. An unknown escape such as \x and a backslash at the end stay as they are.
  const std::vector<Case> cases{
      {"ab\n", "ab\r"},  {"\\n", "\r"}, {"\\r", "\r"},        {"\r\n", "\r\r"},
      {"\\\\n", "\\\r"}, {"\\t", "\t"}, {"a\\x\\", "a\\x\\"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_terminal_input(c.text), c.written) << c.text;
}

TEST(WriteInput, WritesTheTranslatedTextFromDataOrItsAlias) {
  // In the first row JSON parsing already turns \n into a real line feed, which the tool then
  // writes as a carriage return. The alias "input" is used when "data" is not a string, but the
  // error for neither names just "data". The failing rows expect no recorded write.
  const std::vector<ToolCase> cases{
      {.label = "data",
       .tool = "write_input",
       .arguments = R"({"bee_id":"a","data":"hi\n"})",
       .outcome = R"({"success":true})",
       .fails = false,
       .calls = {"write a hi\r"}},
      {.label = "alias when data is no string",
       .tool = "write_input",
       .arguments = R"({"bee_id":"a","data":5,"input":"y"})",
       .outcome = R"({"success":true})",
       .fails = false,
       .calls = {"write a y"}},
      {.label = "neither",
       .tool = "write_input",
       .arguments = R"({"bee_id":"a","data":5})",
       .outcome = "missing 'data'",
       .fails = true},
      {.label = "unknown bee",
       .tool = "write_input",
       .arguments = R"({"bee_id":"z","data":"x"})",
       .outcome = "Process not found: z",
       .fails = true},
  };
  run_cases(cases, [](ToolHarness& h) { h.bees.add("a", std::nullopt); });

  ToolHarness harness;
  harness.bees.add("a", std::nullopt);
  // The bee exists, so this failure comes from the write itself and not from the lookup.
  harness.bees.write_error = AppError::pty("input queue full");
  EXPECT_EQ(describe(mcp_call_tool("write_input", Json{{"bee_id", "a"}, {"data", "x"}}, harness.services)),
            "PTY error: input queue full");
}

TEST(Notify, EmitsThenShowsAndReportsAFailureToShow) {
  // Both counts are kept apart because the event goes out before the notification is shown, and a
  // failure to show must not take the event back.
  struct Case {
    std::string label;
    std::string arguments;
    std::optional<std::string> show_error;
    std::string outcome;
    std::size_t events;
    std::size_t shown;
  };
  // Both texts are required here, unlike in the notify hook, which fills in defaults. A missing
  // one stops the call before the event, hence 0 and 0; an empty string is accepted. When showing
  // fails, the attempt still counts as shown.
  const std::vector<Case> cases{
      {.label = "both",
       .arguments = R"({"title":"Done","body":"Build ok"})",
       .show_error = std::nullopt,
       .outcome = R"({"success":true})",
       .events = 1,
       .shown = 1},
      {.label = "empty texts",
       .arguments = R"({"title":"","body":""})",
       .show_error = std::nullopt,
       .outcome = R"({"success":true})",
       .events = 1,
       .shown = 1},
      {.label = "no title",
       .arguments = R"({"body":"x"})",
       .show_error = std::nullopt,
       .outcome = "missing 'title'",
       .events = 0,
       .shown = 0},
      {.label = "no body",
       .arguments = R"({"title":"x"})",
       .show_error = std::nullopt,
       .outcome = "missing 'body'",
       .events = 0,
       .shown = 0},
      {.label = "show fails",
       .arguments = R"({"title":"t","body":"b"})",
       .show_error = "no daemon",
       .outcome = "Failed to send notification: no daemon",
       .events = 1,
       .shown = 1},
  };
  for (const auto& c : cases) {
    ToolHarness harness;
    harness.notifier.error = c.show_error;
    const auto result = mcp_call_tool("notify", Json::parse(c.arguments), harness.services);
    EXPECT_EQ(describe(result), c.outcome) << c.label;
    // This check has to stop the test when it fails, since the first event is read below.
    ASSERT_EQ(harness.events.events().size(), c.events) << c.label;
    EXPECT_EQ(harness.notifier.shown.size(), c.shown) << c.label;
    if (c.events == 1) {
      EXPECT_EQ(harness.events.events()[0].name, "notification:send");
      const auto arguments = Json::parse(c.arguments);
      // The event must carry the two texts as given, empty ones included.
      EXPECT_EQ(harness.events.events()[0].json(), (Json{{"body", arguments["body"]}, {"title", arguments["title"]}}));
    }
  }
}

}  // namespace
}  // namespace marplune::mcp_tools
