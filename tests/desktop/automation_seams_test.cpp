#include "desktop/automation_seams.hpp"

#include <gtest/gtest.h>

#include "common/file_io.hpp"
#include "support/temp_dir.hpp"

namespace marplune::desktop {
namespace {

// Blank lines are skipped, spaces within a path are kept, and the last line needs no newline. A
// file without paths gives nullopt, not an empty list, just as a missing file does.
TEST(ScriptedPick, AnswersOnePathALineAndCancelsWithoutOne) {
  testing::TempDir dir;
  const struct {
    const char* content;
    std::optional<std::vector<std::string>> answer;
  } cases[] = {
      {"/tmp/one\n", std::vector<std::string>{"/tmp/one"}},
      {"/tmp/one\n\n/tmp/two words", std::vector<std::string>{"/tmp/one", "/tmp/two words"}},
      {"", std::nullopt},
      {"\n\n", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scripted_pick(dir.write("picks", c.content)), c.answer) << c.content;
  }
  EXPECT_EQ(scripted_pick(dir.path() / "missing"), std::nullopt);
}

TEST(RecordingNotifier, AppendsEachNotificationAsOneJsonLine) {
  testing::TempDir dir;
  RecordingNotifier notifier(dir.path() / "record.jsonl");
  EXPECT_TRUE(notifier.available());
  ASSERT_TRUE(notifier.show("web crashed", "Exited with code 1 \xC2\xB7 Hive"));
  // The newline in the title must come out escaped, or this record would span two lines.
  ASSERT_TRUE(notifier.show("a \"quoted\"\ntitle", ""));
  EXPECT_EQ(read_whole_file(dir.path() / "record.jsonl").value(),
            "{\"body\":\"Exited with code 1 \xC2\xB7 Hive\",\"title\":\"web crashed\"}\n"
            "{\"body\":\"\",\"title\":\"a \\\"quoted\\\"\\ntitle\"}\n");
}

TEST(RecordingNotifier, AnUnwritableRecordIsAnError) {
  testing::TempDir dir;
  RecordingNotifier notifier(dir.path() / "no-such-folder" / "record.jsonl");
  EXPECT_FALSE(notifier.show("t", "b"));
}

}  // namespace
}  // namespace marplune::desktop
