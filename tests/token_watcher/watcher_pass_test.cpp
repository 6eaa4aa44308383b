/*
 * Runs token watcher passes one at a time against a temporary home folder with real log files. A
 * test writes logs, sets the registry's bees, calls pass() and compares the emitted JSON with an
 * exact string. The WatchStates map lives in the fixture, so a second pass() continues from the
 * log path, offset and totals the first one left. Records carry running totals, not the amount
 * added since the last event.
 */
#include "token_watcher/watcher_pass.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "watcher_fakes.hpp"

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;
using marplune::testing::TempDir;
using process_manager::BeeStatus;
using testing::append_to;
using testing::create_after_tick;
using testing::running_bee;

// These lines carry no ids, so each adds to the totals. The closing line feed matters: a Claude
// line without one waits for a later pass.
std::string claude_line(const std::string& usage, const std::string& extra = "") {
  return R"({"type":"assistant")" + extra + R"(,"message":{"role":"assistant","usage":)" + usage + "}}\n";
}

std::string claude_response_block(const std::string& message_id, const std::string& usage) {
  return R"({"type":"assistant","requestId":"req_)" + message_id + R"(","message":{"id":")" + message_id +
         R"(","usage":)" + usage + "}}\n";
}

std::string codex_header(const std::string& cwd) {
  return R"({"type":"session_meta","payload":{"id":"0199","cwd":")" + cwd + "\"}}\n";
}

// The order here is input, cached, output, whereas record() takes output before cache reads:
// codex_tokens(100, 40, 7) is matched by 100, 7, 40, 0 there.
std::string codex_tokens(int input, int cached, int output) {
  return R"({"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
         std::to_string(input) + R"(,"cached_input_tokens":)" + std::to_string(cached) + R"(,"output_tokens":)" +
         std::to_string(output) + R"(,"total_tokens":)" + std::to_string(input + output) + "}}}}\n";
}

// Cost is passed as text so that its printed form is compared too: a zero cost must appear as 0.0.
std::string record(const std::string& bee_id, std::uint64_t input, std::uint64_t output, std::uint64_t cache_read,
                   std::uint64_t cache_creation, const std::string& cost) {
  return R"({"beeId":")" + bee_id + R"(","inputTokens":)" + std::to_string(input) + R"(,"outputTokens":)" +
         std::to_string(output) + R"(,"cacheReadTokens":)" + std::to_string(cache_read) + R"(,"cacheCreationTokens":)" +
         std::to_string(cache_creation) + R"(,"totalCostUsd":)" + cost + "}";
}

std::string payload(const std::vector<std::string>& records) {
  std::string text = R"({"tokens":[)";
  for (std::size_t i = 0; i < records.size(); ++i) text += (i ? "," : "") + records[i];
  return text + "]}";
}

class FailingSink final : public EventSink {
 protected:
  Result<void> deliver(std::string_view, std::string) override { return fail(AppError::invalid_input("no page")); }
};

class WatcherPass : public ::testing::Test {
 protected:
  // Must stay above the path members: initialisers run in declaration order, and those paths call
  // home.path().
  TempDir home;
  testing::FakeRegistry registry;
  testing::RecordingSink sink;
  std::atomic<bool> tracking{true};
  WatchStates states;
  fs::path claude_folder = home.path() / ".claude" / "projects" / "-work-app";
  fs::path claude_log = claude_folder / "session-1.jsonl";
  fs::path codex_log = home.path() / ".codex" / "sessions" / "2025" / "10" / "01" / "rollout-1.jsonl";
  fs::path telemetry = home.path() / ".gemini" / "telemetry.log";

  std::chrono::milliseconds pass(EventSink& to) {
    return run_token_watcher_pass({registry, tracking, home.path(), to}, states);
  }
  std::chrono::milliseconds pass() { return pass(sink); }

  // The payloads emitted since the last call.
  std::vector<std::string> new_payloads() {
    std::vector<std::string> payloads;
    const auto events = sink.events();
    // Starts after the events already returned. Tests also call this and drop the result, to clear
    // the events of a set-up pass.
    for (std::size_t i = seen_events_; i < events.size(); ++i) {
      EXPECT_EQ(events[i].name, "tokens:update");
      payloads.push_back(events[i].payload);
    }
    seen_events_ = events.size();
    return payloads;
  }

 private:
  std::size_t seen_events_ = 0;
};

TEST_F(WatcherPass, RecordsKeepDeclaredKeyOrderInCandidateOrder) {
  append_to(claude_log, claude_line(R"({"input_tokens":10,"output_tokens":2,"cache_read_input_tokens":3,)"
                                    R"("cache_creation_input_tokens":4})") +
                            R"({"type":"result","costUSD":0.25})"
                            "\n");
  append_to(codex_log, codex_header("/work/app") + codex_tokens(100, 40, 7));
  // dev runs no agent and gets no record; the other two keep their order. Claude's cost comes from
  // the separate result line, and Codex's 40 cached tokens appear as cache reads.
  registry.set_bees({running_bee("claude-1", "claude", "/work/app"), running_bee("dev", "npm run dev", "/work/app"),
                     running_bee("codex-1", "codex --full-auto", "/work/app")});

  EXPECT_EQ(pass(), kPauseAfterPass);
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload(
                                {record("claude-1", 10, 2, 3, 4, "0.25"), record("codex-1", 100, 7, 40, 0, "0.0")})});

  // Nothing new: no event, and still the short pause.
  EXPECT_EQ(pass(), kPauseAfterPass);
  EXPECT_TRUE(new_payloads().empty());

  // Only the bee whose log grew is in the next event, with 150 replacing 100 because Codex figures
  // are running totals.
  append_to(codex_log, codex_tokens(150, 60, 9));
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("codex-1", 150, 9, 60, 0, "0.0")})});
}

TEST_F(WatcherPass, SwitchedOffItReadsNothingAndCatchesUpWhenSwitchedOn) {
  append_to(claude_log, claude_line(R"({"input_tokens":10})"));
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  new_payloads();
  const std::uint64_t offset = states.at("c").offset;

  tracking = false;
  append_to(claude_log, claude_line(R"({"input_tokens":5})"));
  registry.set_bees({});
  EXPECT_EQ(pass(), kPauseWhileIdle);
  EXPECT_TRUE(new_payloads().empty());
  // The final 15 alone would not prove that the state was kept, as a bee read afresh would also
  // reach 10+5. The entry and its unchanged offset do, although the registry is empty during this
  // pass.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("c").offset, offset);

  tracking = true;
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 15, 0, 0, 0, "0.0")})});
}

TEST_F(WatcherPass, WithoutRunningAgentBeesStateIsDroppedAndPassesSlowDown) {
  append_to(claude_log, claude_line(R"({"input_tokens":10})"));
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  ASSERT_EQ(states.size(), 1u);

  auto stopped = running_bee("c", "claude", "/work/app");
  stopped.status = BeeStatus::Stopped;
  auto crashed = running_bee("x", "claude", "/work/app");
  crashed.status = BeeStatus::Crashed;
  for (const auto& bees : {std::vector<process_manager::BeeInfo>{},
                           std::vector{stopped, crashed, running_bee("dev", "vite", "/work/app")}}) {
    registry.set_bees(bees);
    EXPECT_EQ(pass(), kPauseWhileIdle);
    EXPECT_TRUE(states.empty());
  }
}

TEST_F(WatcherPass, ABeeGoneForAPassStartsAfreshWhileOthersKeepTheirState) {
  append_to(claude_log, claude_line(R"({"input_tokens":10})"));
  append_to(codex_log, codex_header("/work/app") + codex_tokens(1, 0, 1));
  registry.set_bees({running_bee("c", "claude", "/work/app"), running_bee("x", "codex", "/work/app")});
  pass();
  new_payloads();

  // One pass without c is enough to drop its offset and totals. On its return the log is read from
  // the start, so the same 10 is reported again; x has nothing new and is left out.
  registry.set_bees({running_bee("x", "codex", "/work/app")});
  pass();
  EXPECT_FALSE(states.contains("c"));
  EXPECT_TRUE(states.contains("x"));

  registry.set_bees({running_bee("c", "claude", "/work/app"), running_bee("x", "codex", "/work/app")});
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 10, 0, 0, 0, "0.0")})});
}

// A new bee's first record needs input or output tokens. Its other totals are still held in the
// state, so the 500, 20 and 0.1 read here show up in the record of the next pass.
TEST_F(WatcherPass, ANewBeeWithCacheTokensOrCostOnlyGetsStateButNoRecord) {
  append_to(claude_log, claude_line(R"({"cache_read_input_tokens":500,"cache_creation_input_tokens":20})") +
                            R"({"costUSD":0.1})"
                            "\n");
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  EXPECT_TRUE(new_payloads().empty());
  ASSERT_TRUE(states.contains("c"));

  // A known bee's new lines make a record even when they carry no usage.
  append_to(claude_log, R"({"type":"user","message":{"role":"user","content":"go on"}})"
                        "\n");
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 0, 0, 500, 20, "0.1")})});
}

TEST_F(WatcherPass, ANewerSessionRestartsTheTotalsWithWhatIsAppendedAfterTheSwitch) {
  append_to(claude_log, claude_response_block("msg_1", R"({"input_tokens":10,"output_tokens":1})"));
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  new_payloads();

  const fs::path newer = claude_folder / "session-2.jsonl";
  // A bee seen for the first time reads its log from the start, but a switch to a newer log begins
  // at that log's end: the 777 already there is never counted. The switch itself resets the totals
  // to zero and emits nothing.
  create_after_tick(newer, claude_line(R"({"input_tokens":777})"));
  pass();
  EXPECT_TRUE(new_payloads().empty());
  EXPECT_EQ(states.at("c").log_path, newer);
  EXPECT_EQ(states.at("c").totals, TokenTotals{});

  // The response ids of the old log are forgotten with it.
  append_to(newer, claude_response_block("msg_1", R"({"input_tokens":3,"output_tokens":2})"));
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 3, 2, 0, 0, "0.0")})});
}

TEST_F(WatcherPass, AClaudeLogCutBelowItsOffsetGivesNothingUntilItGrowsPastIt) {
  append_to(claude_log, claude_line(R"({"input_tokens":10})") + claude_line(R"({"input_tokens":20})"));
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  new_payloads();
  const std::uint64_t offset = states.at("c").offset;

  // The new content ends below the old offset, so the pass waits there rather than starting over,
  // and the 1 is never counted.
  fs::resize_file(claude_log, 0);
  append_to(claude_log, claude_line(R"({"input_tokens":1})"));
  pass();
  EXPECT_TRUE(new_payloads().empty());
  EXPECT_EQ(states.at("c").offset, offset);

  // Blank lines fill the log exactly up to the old offset, so the next read begins at the last
  // line: 10+20+4 = 34. The subtraction is unsigned and needs a file shorter than the offset,
  // which one line in place of two ensures.
  append_to(claude_log, std::string(offset - fs::file_size(claude_log), '\n') + claude_line(R"({"input_tokens":4})"));
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 34, 0, 0, 0, "0.0")})});
}

TEST_F(WatcherPass, RealisticClaudeSessionCountsEachResponseOnceAndWaitsForHalfWrittenLines) {
  const std::string usage =
      R"({"input_tokens":4,"cache_creation_input_tokens":1200,"cache_read_input_tokens":15000,"output_tokens":310})";
  // Written in two pieces, cut at byte 40 inside the request id. No line feed follows the first
  // piece, so it must stay unread until the rest arrives.
  const std::string next = claude_response_block("msg_02", R"({"input_tokens":6,"output_tokens":20})");
  append_to(claude_log,
            R"({"type":"user","message":{"role":"user","content":"add tests"},"uuid":"u1","cwd":"/work/app"})"
            "\n" +
                claude_response_block("msg_01", usage) + claude_response_block("msg_01", usage) +
                R"({"type":"summary","summary":"Adding tests","leafUuid":"u1"})"
                "\r\n" +
                "this is not json\n" +
                R"({"type":"result","costUSD":0.0421})"
                "\r\n" +
                next.substr(0, 40));
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 4, 310, 15000, 1200, "0.0421")})});

  // Joined with its first half, msg_02 adds 6 and 20 to give 10 and 330. The bytes FF FE are not
  // UTF-8, so the valid line behind them, with its 1000, is not reached.
  append_to(claude_log, next.substr(40) + "\xFF\xFE broken\n" + claude_line(R"({"input_tokens":1000})"));
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 10, 330, 15000, 1200, "0.0421")})});
  // Reading stops at the line that is not UTF-8, every time.
  pass();
  EXPECT_TRUE(new_payloads().empty());
}

TEST_F(WatcherPass, GeminiBeesShareTheWholeTelemetrySumsAndFollowItsChanges) {
  append_to(telemetry,
            "{\n  \"input_token_count\": 100,\n  \"output_token_count\": 10,\n"
            "  \"cached_content_token_count\": 50\n}\n");
  // Both bees read the one telemetry log of the home folder, so each reports the full sums, and a
  // missing working folder makes no difference.
  registry.set_bees({running_bee("g1", "gemini", "/work/a"), running_bee("g2", "npx gemini", std::nullopt)});
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{
                                payload({record("g1", 100, 10, 50, 0, "0.0"), record("g2", 100, 10, 50, 0, "0.0")})});
  pass();
  EXPECT_TRUE(new_payloads().empty());

  // Half of a record: the part written so far counts, as a whole-log scan would count it.
  append_to(telemetry, "{\n  \"input_token_count\": 2");
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{
                                payload({record("g1", 102, 10, 50, 0, "0.0"), record("g2", 102, 10, 50, 0, "0.0")})});
  // Completes the number, so the 2 becomes 25. The sum is 100+25 = 125: the 2 counted before is
  // replaced, not kept beside it as 127.
  append_to(telemetry, "5,\n  \"output_token_count\": 5\n}\n");
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{
                                payload({record("g1", 125, 15, 50, 0, "0.0"), record("g2", 125, 15, 50, 0, "0.0")})});

  // Unlike a Claude log, a shortened telemetry log is followed at once and the sums start over, so
  // output and cached tokens fall back to 0.
  fs::resize_file(telemetry, 0);
  append_to(telemetry, "\"input_token_count\": 7\n");
  pass();
  EXPECT_EQ(new_payloads(),
            std::vector<std::string>{payload({record("g1", 7, 0, 0, 0, "0.0"), record("g2", 7, 0, 0, 0, "0.0")})});
}

TEST_F(WatcherPass, ABeeWithoutWorkingDirIsLookedUpWithTheCurrentFolder) {
  // A missing working folder is looked up as a single dot, and the header must say the same for
  // the log to match.
  append_to(codex_log, codex_header(".") + codex_tokens(12, 0, 3));
  registry.set_bees({running_bee("x", "codex", std::nullopt)});
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("x", 12, 3, 0, 0, "0.0")})});
}

TEST_F(WatcherPass, ABeeWithoutALogIsLookedUpAgainEveryPass) {
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  pass();
  // No entry is made for a bee without a log, so the next pass searches again and reads the new
  // log from its start.
  EXPECT_TRUE(states.empty());
  append_to(claude_log, claude_line(R"({"output_tokens":8})"));
  pass();
  EXPECT_EQ(new_payloads(), std::vector<std::string>{payload({record("c", 0, 8, 0, 0, "0.0")})});
}

TEST_F(WatcherPass, AFailedEmissionIsDroppedAndTheStateMovesOn) {
  append_to(claude_log, claude_line(R"({"input_tokens":10})"));
  registry.set_bees({running_bee("c", "claude", "/work/app")});
  FailingSink failing;
  // The failed emission does not change the pause. Since the state has moved on, the next pass
  // finds nothing new and sends no second copy; the 10 stays in the totals.
  EXPECT_EQ(pass(failing), kPauseAfterPass);
  pass();
  EXPECT_TRUE(new_payloads().empty());
  EXPECT_EQ(states.at("c").totals.input, 10u);
}

}  // namespace
}  // namespace marplune::token_watcher
