/*
 * Checks the folder watcher against real changes in temporary folders. The fixture starts watching
 * before a test touches anything; the test then changes files, collects items until the watcher
 * falls quiet, and compares the exact sequence of events. An empty result from a read can mean a
 * timeout or the end of the watch, and the tests tell the two apart by asking whether the watcher
 * has ended. The last two tests build their own watchers to try folders that need special
 * handling.
 */
#include "platform/fs_watcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace marplune::platform {

// GoogleTest finds this printer by argument-dependent lookup, which would not look into the
// unnamed namespace below.
void PrintTo(const FsEvent& event, std::ostream* out) {
  // Indexed by the enum's value, so the names must stay in the enum's order.
  static constexpr const char* kKinds[] = {"Create", "Modify", "Remove"};
  *out << kKinds[static_cast<int>(event.kind)];
  for (const auto& path : event.paths) *out << " " << path;
}

namespace {

using namespace std::chrono_literals;
using marplune::testing::TempDir;

class FsWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = create_fs_watcher();
    ASSERT_TRUE(created) << created.error();
    watcher = std::move(*created);
    // Watching starts here, so files a test writes later are reported, and a failed assertion
    // keeps the test body from running.
    ASSERT_TRUE(watcher->watch(dir.path()));
  }

  // Every item until nothing more arrives for a while.
  std::vector<FsWatchItem> drain(std::chrono::milliseconds quiet = 300ms) {
    // The quiet time starts anew with each item, so a long burst is collected whole and the call
    // ends 300 ms after the last one, or sooner if the watch ends.
    std::vector<FsWatchItem> items;
    while (auto item = watcher->next(quiet)) items.push_back(std::move(*item));
    return items;
  }

  std::vector<FsEvent> drain_events() {
    std::vector<FsEvent> events;
    for (auto& item : drain()) {
      // An error item fails the test but does not stop the collecting, so the events around it
      // still show in the comparison.
      if (auto* event = std::get_if<FsEvent>(&item)) events.push_back(std::move(*event));
      else ADD_FAILURE() << std::get<FsWatchError>(item).message;
    }
    return events;
  }

  FsEvent event(FsEventKind kind, const std::string& name) const { return {kind, {dir.path() / name}}; }

  // Declared before the watcher, so the watcher is destroyed first, while its folder still exists.
  TempDir dir;
  std::unique_ptr<FsWatcher> watcher;
};

void write_in_place(const std::filesystem::path& file, const std::string& text) {
  // Without O_CREAT the file must already exist; it is emptied and rewritten, not replaced.
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Written in pieces, as a slow editor would: only the close may show.
  for (char c : text) ASSERT_EQ(::write(fd, &c, 1), 1);
  ::close(fd);
}

TEST_F(FsWatcherTest, SavesShowOnceTheirDataIsComplete) {
  dir.write("quab.yml", "name: a\n");
  EXPECT_EQ(drain_events(),
            (std::vector{event(FsEventKind::Create, "quab.yml"), event(FsEventKind::Modify, "quab.yml")}));

  // Emptying the file and eight one-byte writes must come out as a single Modify.
  write_in_place(dir.path() / "quab.yml", "name: b\n");
  EXPECT_EQ(drain_events(), (std::vector{event(FsEventKind::Modify, "quab.yml")}));

  dir.write(".quab.yml.swp", "name: c\n");
  // A save through a temporary file gives four events: its creation, its close, its old name at
  // the rename, and the target name. The rename reports Modify, not Remove, for the name that went
  // away.
  std::filesystem::rename(dir.path() / ".quab.yml.swp", dir.path() / "quab.yml");
  EXPECT_EQ(drain_events(),
            (std::vector{event(FsEventKind::Create, ".quab.yml.swp"), event(FsEventKind::Modify, ".quab.yml.swp"),
                         event(FsEventKind::Modify, ".quab.yml.swp"), event(FsEventKind::Modify, "quab.yml")}));

  ::chmod((dir.path() / "quab.yml").c_str(), 0600);
  EXPECT_EQ(drain_events(), (std::vector{event(FsEventKind::Modify, "quab.yml")}));

  std::filesystem::rename(dir.path() / "quab.yml", dir.path() / "old.yml");
  EXPECT_EQ(drain_events(),
            (std::vector{event(FsEventKind::Modify, "quab.yml"), event(FsEventKind::Modify, "old.yml")}));

  // Only a real deletion gives Remove; the rename above gave Modify for both names.
  std::filesystem::remove(dir.path() / "old.yml");
  EXPECT_EQ(drain_events(), (std::vector{event(FsEventKind::Remove, "old.yml")}));
}

TEST_F(FsWatcherTest, SubfoldersAreNotWatched) {
  std::filesystem::create_directory(dir.path() / "sub");
  // The file inside the subfolder must add nothing to the one event for the subfolder itself.
  dir.write("sub/quab.yml", "name: a\n");
  EXPECT_EQ(drain_events(), (std::vector{event(FsEventKind::Create, "sub")}));
}

TEST_F(FsWatcherTest, QueueOverflowIsAnErrorItemAndWatchingGoesOn) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  // Kept if the limit cannot be read. With 16384 the loop makes 8292 files, hence 16584 events,
  // 200 more than fit.
  int limit = 16384;
  limit_file >> limit;
  // Each file gives a creation and a close: together more than the kernel keeps.
  for (int i = 0; i < limit / 2 + 100; ++i) dir.write("f" + std::to_string(i), "");
  const auto items = drain();
  const auto errors =
      std::ranges::count_if(items, [](const auto& item) { return std::holds_alternative<FsWatchError>(item); });
  EXPECT_EQ(errors, 1);

  dir.write("after", "");
  // This drain also fails on an error item, so it shows that the overflow was reported once and
  // not again.
  EXPECT_EQ(drain_events(), (std::vector{event(FsEventKind::Create, "after"), event(FsEventKind::Modify, "after")}));
}

TEST_F(FsWatcherTest, RemovedFolderEndsTheWatch) {
  dir.write("quab.yml", "");
  // Clears the events of the file's creation, so that the next item read is its removal.
  drain();
  std::filesystem::remove_all(dir.path());
  auto item = watcher->next(5s);
  ASSERT_TRUE(item);
  EXPECT_EQ(std::get<FsEvent>(*item), event(FsEventKind::Remove, "quab.yml"));
  // Empty because the watch has ended, not because 5 s passed; the next check tells the two apart.
  EXPECT_FALSE(watcher->next(5s));
  EXPECT_TRUE(watcher->ended());
}

TEST_F(FsWatcherTest, TimeoutIsNotAnEnd) {
  EXPECT_FALSE(watcher->next(20ms));
  EXPECT_FALSE(watcher->ended());
}

TEST_F(FsWatcherTest, StopWakesAWaitingReader) {
  std::thread stopper([this] {
    // Gives the main thread time to enter its wait, which has no time limit and would hang without
    // the stop.
    std::this_thread::sleep_for(50ms);
    watcher->stop();
  });
  EXPECT_FALSE(watcher->next(std::nullopt));
  EXPECT_TRUE(watcher->ended());
  // The checks above are EXPECT so that this line is reached: leaving the test with an unjoined
  // thread would terminate the program.
  stopper.join();
}

TEST(FsWatcher, FolderThatCannotBeWatchedIsAnError) {
  TempDir dir;
  dir.write("file", "");
  const struct {
    std::filesystem::path folder;
    std::string error;
  } rows[] = {
      {dir.path() / "missing", "No such file or directory (os error 2)"},
      {dir.path() / "file", "Not a directory (os error 20)"},
  };
  for (const auto& row : rows) {
    auto watcher = create_fs_watcher();
    ASSERT_TRUE(watcher);
    // Creating the watcher succeeds for both rows; the failure belongs to this call and carries
    // the system's text and error number.
    auto watching = (*watcher)->watch(row.folder);
    ASSERT_FALSE(watching) << row.folder;
    EXPECT_EQ(watching.error(), row.error);
  }
}

TEST(FsWatcher, EmptyFolderIsTheCurrentFolder) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto watcher = create_fs_watcher();
  ASSERT_TRUE(watcher);
  // Only the result is kept here, so that the former current folder is restored before an
  // assertion can leave the test.
  const bool watching = (*watcher)->watch("").has_value();
  std::filesystem::current_path(previous);
  ASSERT_TRUE(watching);

  dir.write("quab.yml", "");
  auto item = (*watcher)->next(5s);
  ASSERT_TRUE(item);
  // The path is the full one although the watch was given an empty one and the current folder has
  // changed back since.
  EXPECT_EQ(std::get<FsEvent>(*item), (FsEvent{.kind = FsEventKind::Create, .paths = {dir.path() / "quab.yml"}}));
}

}  // namespace
}  // namespace marplune::platform
