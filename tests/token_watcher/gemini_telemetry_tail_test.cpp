#include "token_watcher/gemini_telemetry_tail.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "token_watcher/log_tail_reader.hpp"
#include "watcher_fakes.hpp"

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;
using marplune::testing::TempDir;
using testing::append_to;

TokenTotals whole_log_totals(const fs::path& path) {
  TokenTotals totals;
  parse_gemini_usage(read_text_since(path, 0).text, totals);
  return totals;
}

TokenTotals totals_of(const GeminiUsageSums& sums) {
  TokenTotals totals;
  sums.apply_to(totals);
  return totals;
}

const char* const kApiResponse =
    "{\n"
    "  \"attributes\": {\n"
    "    \"event.name\": \"gemini_cli.api_response\",\n"
    "    \"model\": \"gemini-2.5-pro\",\n"
    "    \"input_token_count\": 1200,\n"
    "    \"output_token_count\": 80,\n"
    "    \"cached_content_token_count\": 900,\n"
    "    \"total_token_count\": 1280\n"
    "  }\n"
    "}\n";

// Carries token figures under other names; it must not count.
const char* const kMetricRecord =
    "{\n"
    "  \"descriptor\": { \"name\": \"gemini_cli.token.usage\" },\n"
    "  \"dataPoints\": [ { \"attributes\": { \"type\": \"input\" }, \"value\": 5000 } ]\n"
    "}\n";

// The key inside a string is escaped, so its closing quote never follows the name directly.
const char* const kPromptRecord =
    "{\n"
    "  \"attributes\": {\n"
    "    \"event.name\": \"gemini_cli.user_prompt\",\n"
    "    \"prompt\": \"why is \\\"input_token_count\\\": 999 so high?\"\n"
    "  }\n"
    "}\n";

// The tail keeps sums over what it has read; whatever the log went through, they must equal a
// scan of the whole log as it stands, or shared Gemini figures drift from the truth.
TEST(GeminiTelemetryTail, SumsEqualAScanOfTheWholeLogAfterEveryChange) {
  TempDir dir;
  const fs::path log = dir.path() / "telemetry.log";
  const std::string response(kApiResponse);
  const std::size_t split = response.find("1200") + 2;

  const struct {
    const char* name;
    std::function<void()> change;
    GeminiUsageSums expected;
  } steps[] = {
      {"one response", [&] { append_to(log, kApiResponse); }, {1200, 80, 900}},
      {"metric and prompt records",
       [&] { append_to(log, std::string(kMetricRecord).append(kPromptRecord)); },
       {1200, 80, 900}},
      {"a record cut in the middle of a number", [&] { append_to(log, response.substr(0, split)); }, {1212, 80, 900}},
      {"the rest of it", [&] { append_to(log, response.substr(split)); }, {2400, 160, 1800}},
      {"CRLF records",
       [&] { append_to(log, "\"input_token_count\": 5\r\n\"output_token_count\": 6\r\n"); },
       {2405, 166, 1800}},
      {"the log shrank", [&] { fs::resize_file(log, response.size()); }, {1200, 80, 900}},
      // The new file may even get the old one's inode number.
      {"replaced by a longer one",
       [&] {
         fs::remove(log);
         append_to(log, "\"output_token_count\": 1\n" + response + response);
       },
       {2400, 161, 1800}},
      // Same file, same identity, and no shorter than what was read: only its start tells.
      {"emptied in place and grown past its old length",
       [&] {
         fs::resize_file(log, 0);
         append_to(log, "\"input_token_count\": 20\n" + std::string(3 * response.size(), ' ') + "\n");
       },
       {20, 0, 0}},
  };
  GeminiTelemetryTail tail;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const auto reading = tail.read(log);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->sums, step.expected);
    EXPECT_EQ(totals_of(reading->sums), whole_log_totals(log));
    EXPECT_EQ(reading->length, fs::file_size(log));
  }
}

TEST(GeminiTelemetryTail, AnEmptyOrMissingLogGivesNothing) {
  TempDir dir;
  GeminiTelemetryTail tail;
  EXPECT_FALSE(tail.read(dir.path() / "telemetry.log"));
  EXPECT_FALSE(tail.read(dir.write("telemetry.log", "")));
}

TEST(GeminiTelemetryTail, ALineThatIsNotUtf8CountsNothingButTheOthersDo) {
  TempDir dir;
  const auto log = dir.write("telemetry.log",
                             "\"input_token_count\": 5\n\xFF \"input_token_count\": 7\n"
                             "\"input_token_count\": 9\n");
  GeminiTelemetryTail tail;
  EXPECT_EQ(tail.read(log)->sums, (GeminiUsageSums{14, 0, 0}));
}

}  // namespace
}  // namespace marplune::token_watcher
