/*
 * Feeds hand-written log text to the Claude, Codex and Gemini usage parsers and compares the
 * resulting TokenTotals as a whole. The parsers treat the totals passed in differently: Claude
 * lines add to them, with a ClaudeResponseLedger to count a repeated response once; Codex events
 * overwrite the figures they name; Gemini text replaces three counts with sums over all of it.
 * Most tables start from non-zero totals, which tells adding, replacing and leaving alone apart.
 */
#include <gtest/gtest.h>

#include <limits>

#include "token_watcher/claude_usage.hpp"
#include "token_watcher/codex_usage.hpp"
#include "token_watcher/gemini_usage.hpp"

namespace marplune::token_watcher {
namespace {

using Lines = std::vector<std::string>;

// The usage text goes in unquoted, so a row can also pass an array or a bare number. The line
// carries no ids, so the ledger has nothing to match and repeated lines add up.
std::string claude_usage(const std::string& usage) {
  return R"({"type":"assistant","message":{"usage":)" + usage + "}}";
}

std::string claude_response(const std::string& message_id, const std::string& request_id, const std::string& usage) {
  return R"({"type":"assistant","requestId":")" + request_id + R"(","message":{"id":")" + message_id + R"(","usage":)" +
         usage + "}}";
}

TEST(ParseClaudeUsage, AddsTokensAndKeepsTheLastCost) {
  // Each field starts with its own value, so a count that lands in the wrong field shows. With all
  // four counts present, 1+1, 2+2, 3+3 and 4+4 give 2, 4, 6, 8 and the cost stays 9.0.
  const TokenTotals start{.input = 1, .output = 2, .cache_read = 3, .cache_creation = 4, .cost_usd = 9.0};
  const struct {
    const char* name;
    Lines lines;
    // Rows fill this by position: input, output, cache_read, cache_creation, cost_usd.
    TokenTotals expected;
  } rows[] = {
      {"input counts add up",
       {claude_usage(R"({"input_tokens":10})"), claude_usage(R"({"input_tokens":5})")},
       {16, 2, 3, 4, 9.0}},
      {"all four counts",
       {claude_usage(
           R"({"input_tokens":1,"output_tokens":2,"cache_read_input_tokens":3,"cache_creation_input_tokens":4})")},
       {2, 4, 6, 8, 9.0}},
      {"the last cost replaces", {R"({"costUSD":0.5})", R"({"costUSD":0.25})"}, {1, 2, 3, 4, 0.25}},
      {"an integer cost", {R"({"costUSD":2})"}, {1, 2, 3, 4, 2.0}},
      {"a negative integer cost", {R"({"costUSD":-1})"}, {1, 2, 3, 4, -1.0}},
      {"cost under message is not the cost", {R"({"message":{"costUSD":1}})"}, start},
      {"a cost that is not a number", {R"({"costUSD":"1"})"}, start},
      {"negative, fractional, text and null counts add nothing",
       {claude_usage(R"({"input_tokens":-3})"), claude_usage(R"({"input_tokens":3.5})"),
        claude_usage(R"({"output_tokens":"7"})"), claude_usage(R"({"output_tokens":null})")},
       start},
      {"a count above 64 bits adds nothing", {claude_usage(R"({"input_tokens":18446744073709551616})")}, start},
      {"usage that is not an object", {claude_usage("[1,2]"), claude_usage("5")}, start},
      {"a line that is not JSON is skipped",
       {"usage {", claude_usage(R"({"input_tokens":10})") + " trailing", claude_usage(R"({"output_tokens":5})")},
       {1, 7, 3, 4, 9.0}},
      {"summary and user lines count nothing",
       {R"({"type":"summary","summary":"Fix the usage parser","leafUuid":"x"})",
        R"({"type":"user","message":{"role":"user","content":"what is my usage?"}})"},
       start},
      // The quick pre-check must not hide a key spelt with an escape.
      {"an escaped key still counts", {R"({"message":{"\u0075sage":{"input_tokens":10}}})"}, {11, 2, 3, 4, 9.0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TokenTotals totals = start;
    ClaudeResponseLedger ledger;
    parse_claude_usage(row.lines, totals, ledger);
    EXPECT_EQ(totals, row.expected);
  }
}

TEST(ParseClaudeUsage, TokenSumsWrapAt64Bits) {
  TokenTotals totals{.input = 2};
  ClaudeResponseLedger ledger;
  // 2 + (2^64 - 1) is 2^64 + 1, which leaves 1. The count itself still fits in 64 bits; the table
  // above covers one that does not, which is dropped instead of wrapped.
  parse_claude_usage(Lines{claude_usage(R"({"input_tokens":18446744073709551615})")}, totals, ledger);
  EXPECT_EQ(totals.input, 1u);
}

// Claude Code writes one line per content block of a response, each repeating its ids and usage;
// summing every line would count the response about twice.
TEST(ParseClaudeUsage, EachResponseCountsOnceWithItsLastLine) {
  // The two usages differ in output only, 5 and then 40. Replacing gives 40; adding would give 45
  // and double the input to 200.
  const std::string usage_a = R"({"input_tokens":100,"output_tokens":5,"cache_read_input_tokens":7})";
  const std::string usage_a_final = R"({"input_tokens":100,"output_tokens":40,"cache_read_input_tokens":7})";
  const struct {
    const char* name;
    std::vector<Lines> batches;
    TokenTotals expected;
  } rows[] = {
      {"two blocks of one response",
       {{claude_response("msg_1", "req_1", usage_a), claude_response("msg_1", "req_1", usage_a)}},
       {100, 5, 7, 0, 0.0}},
      {"the last block's usage wins",
       {{claude_response("msg_1", "req_1", usage_a), claude_response("msg_1", "req_1", usage_a_final)}},
       {100, 40, 7, 0, 0.0}},
      {"blocks read in different passes",
       {{claude_response("msg_1", "req_1", usage_a)}, {claude_response("msg_1", "req_1", usage_a_final)}},
       {100, 40, 7, 0, 0.0}},
      {"another request id is another response",
       {{claude_response("msg_1", "req_1", usage_a), claude_response("msg_1", "req_2", usage_a)}},
       {200, 10, 14, 0, 0.0}},
      {"lines without a message id all count",
       {{claude_usage(R"({"input_tokens":3})"), claude_usage(R"({"input_tokens":3})")}},
       {6, 0, 0, 0, 0.0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TokenTotals totals;
    ClaudeResponseLedger ledger;
    // Each batch is one parser call, and totals and ledger must travel together through them. The
    // ledger lets the second call replace what the first one counted, so output goes from 5 to 40
    // while input stays 100.
    for (const auto& batch : row.batches) parse_claude_usage(batch, totals, ledger);
    EXPECT_EQ(totals, row.expected);
  }
}

// last_token_usage is a decoy in each line: reading it in place of total_token_usage would give an
// input of 1 where the first row expects 900.
std::string codex_tokens(const std::string& total_token_usage) {
  return R"({"timestamp":"2025-10-01T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":)" +
         total_token_usage + R"(,"last_token_usage":{"input_tokens":1}}}})";
}

// Codex figures are running totals, so an event overwrites rather than adds, key by key. Input 10
// and cached 8 followed by input 20 alone leaves 20 and 8, with output still 2 from the start.
// Cache creation and cost keep their starting values in every row.
TEST(ParseCodexUsage, TheLastTokenCountEventSetsTheFigures) {
  const TokenTotals start{.input = 1, .output = 2, .cache_read = 3, .cache_creation = 4, .cost_usd = 0.5};
  const struct {
    const char* name;
    Lines lines;
    TokenTotals expected;
  } rows[] = {
      {"cumulative figures replace",
       {codex_tokens(R"({"input_tokens":900,"cached_input_tokens":300,"output_tokens":50,"total_tokens":950})")},
       {900, 50, 300, 4, 0.5}},
      {"the second event stands",
       {codex_tokens(R"({"input_tokens":10,"output_tokens":1})"),
        codex_tokens(R"({"input_tokens":20,"output_tokens":2})")},
       {20, 2, 3, 4, 0.5}},
      {"a missing key keeps the earlier value",
       {codex_tokens(R"({"input_tokens":10,"cached_input_tokens":8})"), codex_tokens(R"({"input_tokens":20})")},
       {20, 2, 8, 4, 0.5}},
      {"total_tokens is never used", {codex_tokens(R"({"total_tokens":77})")}, start},
      {"negative and fractional values are ignored",
       {codex_tokens(R"({"input_tokens":-5,"output_tokens":1.5})")},
       start},
      {"info null carries nothing", {R"({"type":"event_msg","payload":{"type":"token_count","info":null}})"}, start},
      {"another event type",
       {R"({"type":"event_msg","payload":{"type":"agent_message","info":{"total_token_usage":{"input_tokens":5}}}})"},
       start},
      {"token_count outside event_msg",
       {R"({"type":"response_item","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":5}}}})"},
       start},
      {"session header and lines that are not JSON",
       {R"({"type":"session_meta","payload":{"cwd":"/w","id":"x"}})", "token_count {"},
       start},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TokenTotals totals = start;
    parse_codex_usage(row.lines, totals);
    EXPECT_EQ(totals, row.expected);
  }
}

// White space, Unicode kinds included, may stand on both sides of the colon, and the number ends
// at the first character that is no digit: 42abc gives 42. Signs and quotes are refused, leading
// zeros accepted, and a number above 2^64 - 1 gives nullopt instead of wrapping.
TEST(ExtractTokenCount, ReadsTheDigitsAfterTheFirstKeyAndAColon) {
  const std::string key(kGeminiInputKey);
  const struct {
    // One row splits its literal before the 5 because a hex escape takes every hex digit that
    // follows, so A0 and 5 would be read as one escape.
    std::string line;
    std::optional<std::uint64_t> expected;
  } rows[] = {
      {key + " :  42abc", 42},
      {"\t" + key + "\t:\t7", 7},
      {key + ":", std::nullopt},
      {key + ": -5", std::nullopt},
      {key + ": +5", std::nullopt},
      {key + ": \"12\"", std::nullopt},
      {"input_token_count: 12", std::nullopt},
      {key + ": 007,", 7},
      {key + ": 18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {key + ": 18446744073709551616", std::nullopt},
      {key + ": 123456789012345678901", std::nullopt},
      {key + "\xE3\x80\x80:\xC2\xA0"
             "5",
       5},
      // Only the first occurrence is tried, even when only the second is followed by a colon.
      {key + " " + key + ": 9", std::nullopt},
      {"\"prompt\": \"say " + key + "\", " + key + ": 3", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(extract_token_count(row.line, kGeminiInputKey), row.expected);
  }
}

TEST(ParseGeminiUsage, SumsEveryLineAndReplacesTheTotals) {
  // The three counts start at 1000 to expose adding: lines of 100 and 50 must give 150, not 1150.
  // Cache creation and cost are not taken from this text and stay at 4 and 0.5.
  const TokenTotals start{.input = 1000, .output = 1000, .cache_read = 1000, .cache_creation = 4, .cost_usd = 0.5};
  const struct {
    const char* name;
    // The parser gets the whole text, not split lines. In the CRLF row the last line holds two
    // counts and has no line feed, and it still counts: 12+1 input and 3+1 output.
    std::string text;
    TokenTotals expected;
  } rows[] = {
      {"two input lines", "  \"input_token_count\": 100,\n  \"input_token_count\": 50\n", {150, 0, 0, 4, 0.5}},
      {"pretty-printed records with CRLF and a last line without a line feed",
       "{\r\n  \"event.name\": \"gemini_cli.api_response\",\r\n  \"input_token_count\": 12,\r\n"
       "  \"output_token_count\": 3,\r\n  \"cached_content_token_count\": 8\r\n}\r\n"
       "{\"input_token_count\":1,\"output_token_count\":1}",
       {13, 4, 8, 4, 0.5}},
      {"quoted values and bare keys count nothing",
       "\"input_token_count\": \"5\"\ninput_token_count: 5\n",
       {0, 0, 0, 4, 0.5}},
      {"empty text", "", {0, 0, 0, 4, 0.5}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TokenTotals totals = start;
    parse_gemini_usage(row.text, totals);
    EXPECT_EQ(totals, row.expected);
  }
}

}  // namespace
}  // namespace marplune::token_watcher
