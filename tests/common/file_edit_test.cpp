/*
 * Checks that editing a file survives other writers and that temporary files of killed saves are
 * cleaned up. An edit reads the file, passes the text to a callback, and calls the before_replace
 * hook before putting the new text in place; the tests use that hook to let another writer in at
 * the critical moment. When the file has changed by then, the callback runs again on the fresh
 * text, up to five attempts. The later tests stop or kill a child process in the middle of a save
 * and compare the folder's entries before and after a sweep.
 */
#include "common/file_edit.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/unique_fd.hpp"
#include "support/mid_save_child.hpp"
#include "support/temp_dir.hpp"

namespace marplune {
namespace {

namespace fs = std::filesystem;
using marplune::testing::TempDir;

// A failed read turns into a marker string, so a missing file shows up as a mismatch and does not
// end the test by dereferencing an error.
std::string content(const fs::path& file) { return read_whole_file(file).value_or("<missing>"); }

// Another program's atomic save, as the agent tools and editors make them.
void save_as_another_program(const fs::path& file, const std::string& text) {
  // The temporary file stands in the same folder, so the rename stays on one file system and swaps
  // the file in one step. It also leaves no extra entry for the folder checks to trip over.
  const fs::path temp = file.string() + ".their-save";
  ASSERT_TRUE(replace_file_atomically(temp, text));
  fs::rename(temp, file);
}

// Adds a line, wherever the file stands.
FileEdit add_line(const std::string& line, int* calls = nullptr) {
  return [line, calls](std::optional<std::string>& text) -> Result<bool> {
    if (calls != nullptr) ++*calls;
    // No file arrives as nullopt and is treated as empty text, so the same edit can create a file
    // or extend one.
    text = text.value_or("") + line + "\n";
    return true;
  };
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to make lists comparable.
  std::ranges::sort(names);
  return names;
}

// Another program that saves between the read and the rename must not lose its change to the rename.
TEST(EditFile, AnotherProgramsSaveMeanwhileIsKeptAndTheEditRedoneOnIt) {
  const struct {
    std::string name;
    std::optional<std::string> before;  // nullopt: no file
    std::function<void(const fs::path&)> other_writer;
    std::string expected;
  } rows[] = {
      {"an atomic save", "a\n", [](const fs::path& file) { save_as_another_program(file, "a\ntheirs\n"); },
       "a\ntheirs\nours\n"},
      {"a file created meanwhile", std::nullopt,
       [](const fs::path& file) { save_as_another_program(file, "theirs\n"); }, "theirs\nours\n"},
      // Same size, same file, within one tick of the file clock: only the bytes tell.
      {"a write in place of the same size", "aaaa\n",
       [](const fs::path& file) {
         // The times are taken before the write so that they can be put back after it.
         const struct stat before = [&] {
           struct stat entry {};
           ::stat(file.c_str(), &entry);
           return entry;
         }();
         UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
         ASSERT_EQ(::pwrite(fd.get(), "bbbb\n", 5, 0), 5);
         // The write covers the same five bytes in place and the old times are restored, so size,
         // inode and modification time all match the earlier state. An edit trusting those alone
         // would overwrite "bbbb" with text built on "aaaa".
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::futimens(fd.get(), times), 0);
       },
       "bbbb\nours\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir folder;
    const auto file = folder.path() / "settings.json";
    if (row.before) folder.write("settings.json", *row.before);
    int other_writes = 0, calls = 0;
    const FileEditRules rules{.max_bytes = 1 << 20,
                              .mode = {},
                              .create_folder = false,
                              .only_existing = false,
                              .require_utf8 = true,
                              .before_replace = [&] {
                                // The other writer acts on the first attempt only, so the second
                                // attempt finds the file unchanged and goes through.
                                if (other_writes++ == 0) row.other_writer(file);
                              }};
    ASSERT_TRUE(edit_file(file, rules, add_line("ours", &calls)));
    EXPECT_EQ(content(file), row.expected);
    // One call worked on the old text and one on the other program's text. The expected content
    // has "ours" once, so the first result was discarded.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"settings.json"}) << "no temporary file stays";
  }
}

TEST(EditFile, GivesUpWithoutWritingWhenTheFileChangesUnderEveryAttempt) {
  TempDir folder;
  const auto file = folder.write("config.toml", "a\n");
  int writes = 0;
  // Here the hook saves a new number on every attempt, so no attempt can succeed. Five attempts
  // leave "5\n" from the last outside save, and no line "ours".
  const FileEditRules rules{.max_bytes = 1 << 20,
                            .mode = {},
                            .create_folder = false,
                            .only_existing = false,
                            .require_utf8 = true,
                            .before_replace = [&] { save_as_another_program(file, std::to_string(++writes) + "\n"); }};
  const auto done = edit_file(file, rules, add_line("ours"));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "Config error: Cannot edit " + file.string() +
                                     ": another program changed it 5 times while it was being edited; it is left as "
                                     "that program wrote it");
  EXPECT_EQ(content(file), "5\n");
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"config.toml"});
}

// Killed between its temporary file and the rename, a save left settings.json.tmp-XXXXXX behind
// for good, and quab.yml.tmp-XXXXXX as untracked files in the user's repository.
TEST(AbandonedTempFiles, ASaveKilledMidwayLeavesNothingOnceTheNextSaveOrSweepRuns) {
  const std::string big(1 << 20, 'x');
  TempDir folder;
  const auto file = folder.write("settings.json", "{}");
  marplune::testing::die_mid_save([&] { (void)replace_file_atomically(file, big); });
  // The two entries are the untouched settings.json and the temporary file of the killed save.
  ASSERT_EQ(folder_entries(folder.path()).size(), 2u) << "the temporary file was left";
  remove_abandoned_temp_files(file);
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(content(file), "{}");

  marplune::testing::die_mid_save([&] { (void)replace_file_atomically(file, big); });
  ASSERT_TRUE(replace_file_atomically(file, "{\"a\": 1}"));
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"settings.json"}) << "the next save sweeps";
}

TEST(AbandonedTempFiles, ASaveInProgressAndFilesNotOfThatNamingAreLeftAlone) {
  TempDir folder;
  const auto file = folder.write("quab.yml", "name: p\n");
  // This save stays stopped while the sweep runs, so its temporary file is in use and must
  // survive.
  marplune::testing::ChildStoppedMidSave saving(
      [&] { (void)replace_file_atomically(file, std::string(1 << 20, 'x')); });
  // Each name misses the pattern of the file's own name, ".tmp-" and six letters or digits: five
  // characters, seven, a hyphen among the six, another file's name, and no such suffix at all.
  const std::vector<std::string> others = {"quab.yml.tmp-abcde", "quab.yml.tmp-abcdefg", "quab.yml.tmp-ab-def",
                                           "other.yml.tmp-abcdef", "quab.yml.bak"};
  for (const auto& name : others) folder.write(name, "");
  // "folder" and "linked" are six letters long, so these two names do fit the pattern; they must
  // stay because they are a directory and a symbolic link, not regular files.
  fs::create_directory(folder.path() / "quab.yml.tmp-folder");
  fs::create_symlink(file, folder.path() / "quab.yml.tmp-linked");

  // Taken after the stopped save began, so the list includes its temporary file.
  const auto before = folder_entries(folder.path());
  remove_abandoned_temp_files(file);
  EXPECT_EQ(folder_entries(folder.path()), before) << "the stopped save still holds its temporary file";

  // Once the process is gone nothing holds the temporary file, and the same sweep now removes it.
  // The expected list therefore has every entry from before except that one.
  saving.kill_and_reap();
  remove_abandoned_temp_files(file);
  auto expected = others;
  expected.insert(expected.end(), {"quab.yml", "quab.yml.tmp-folder", "quab.yml.tmp-linked"});
  std::ranges::sort(expected);
  EXPECT_EQ(folder_entries(folder.path()), expected);
}

}  // namespace
}  // namespace marplune
