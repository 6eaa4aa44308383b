/*
 * Tests the reloading of the project file at three levels: which file events count, when
 * ConfigReloader reloads, and the watcher thread on a real folder. The reloader tests feed events
 * by hand and move a manual clock, so the edges of the window are exact. The thread tests save
 * real files and must wait in real time. In both, a good reload shows up as an event in the
 * RecordingSink and a failed one as a line in the LogCapture.
 */
#include "file_watcher/config_watcher.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <fstream>
#include <thread>

#include "common/log.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace marplune::file_watcher {
namespace {

using namespace std::chrono_literals;
using marplune::testing::RecordingSink;
using marplune::testing::TempDir;
using platform::FsEvent;
using platform::FsEventKind;

using marplune::testing::has_thread_named;
using marplune::testing::LogCapture;
using marplune::testing::LogLine;
using FakeClock = marplune::testing::ManualClock;

TEST(ConfigWatcherQualification, CreationsAndModificationsOfTheWatchedName) {
  const std::optional<std::string> quab = "quab.yml";
  // The last component must equal the watched name exactly, including case and trailing spaces; a
  // folder of that name does not count, and a match in the second of two paths is enough. With no
  // watched name, only a path that has no last component either, such as /, matches.
  const struct {
    FsEvent event;
    std::optional<std::string> watched;
    bool qualifies;
  } rows[] = {
      {{FsEventKind::Create, {"/p/quab.yml"}}, quab, true},
      {{FsEventKind::Modify, {"/p/quab.yml"}}, quab, true},
      {{FsEventKind::Modify, {"quab.yml"}}, quab, true},
      {{FsEventKind::Modify, {"/p/other", "/p/quab.yml"}}, quab, true},
      {{FsEventKind::Remove, {"/p/quab.yml"}}, quab, false},
      {{FsEventKind::Modify, {}}, quab, false},
      {{FsEventKind::Modify, {"/p/quab.yaml"}}, quab, false},
      {{FsEventKind::Modify, {"/p/Quab.yml"}}, quab, false},
      {{FsEventKind::Modify, {"/p/QUAB.YML"}}, quab, false},
      {{FsEventKind::Modify, {"/p/quab.yml.swp"}}, quab, false},
      {{FsEventKind::Modify, {"/p/quab.yml "}}, quab, false},
      {{FsEventKind::Modify, {"/quab.yml/p"}}, quab, false},
      {{FsEventKind::Modify, {"/"}}, std::nullopt, true},
      {{FsEventKind::Modify, {"/p/quab.yml"}}, std::nullopt, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(qualifies(row.event, row.watched), row.qualifies)
        << static_cast<int>(row.event.kind) << " " << (row.event.paths.empty() ? "" : row.event.paths.back().string());
  }
}

// The leading :: on the base class is needed: inside marplune, plain testing finds
// marplune::testing, not GoogleTest.
class ConfigReloaderTest : public ::testing::Test {
 protected:
  std::size_t reloads() const { return sink.events().size(); }
  // Only reports a change; the file itself is not touched, so what a reload finds is whatever the
  // test last left on disk.
  void change() { reloader.on_item(FsEvent{.kind = FsEventKind::Modify, .paths = {file}}); }

  TempDir dir;
  std::filesystem::path file = dir.write("quab.yml", "name: demo\nbees:\n  web:\n    command: npm run dev\n");
  RecordingSink sink;
  FakeClock clock;
  LogCapture logs;
  // Stays last, since members are built in order of declaration and this one is given the file,
  // sink and clock above it.
  ConfigReloader reloader{file, sink, clock};
};

TEST_F(ConfigReloaderTest, ReloadEmitsTheProjectAsJson) {
  change();
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "config:reloaded");
  // Keys the file leaves out appear with their defaults, and bee_order lists the bees separately
  // from the object that holds them.
  EXPECT_EQ(events[0].payload,
            R"({"name":"demo","icon":null,"bees":{"web":{"command":"npm run dev","working_dir":null,)"
            R"("auto_start":false,"auto_restart":false,"restart_when_changed":[],"env":{},"group":null,)"
            R"("type":"command"}},"bee_order":["web"]})");
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ConfigReloaderTest, OneReloadPerWindowAndOneMoreWhenAChangeWasDropped) {
  const struct {
    std::chrono::nanoseconds at;  // since the first change
    std::size_t reloads_after;
  } changes[] = {
      {0ns, 1},            // the first change always reloads
      {100ms, 1},          // inside the window: dropped
      {499'999'999ns, 1},  // still inside
      {500ms, 2},          // exactly one window after the last attempt: reloads
      {600ms, 2},          // dropped again
  };
  std::chrono::nanoseconds elapsed{0};
  for (const auto& step : changes) {
    // `at` counts from the first change, so the clock moves by the difference: from 100 ms to
    // 499'999'999 ns it advances 399'999'999 ns.
    clock.advance(step.at - elapsed);
    elapsed = step.at;
    change();
    EXPECT_EQ(reloads(), step.reloads_after) << step.at.count();
  }
  // The change at 600 ms is owed a reload when the window of the attempt at 500 ms ends.
  ASSERT_EQ(reloader.trailing_reload_due(), clock.now() - 100ms + kReloadWindow);
  // The owed reload falls due at 1000 ms. 600 + 399 is 999 ms, so ending the wait does nothing
  // yet; one more millisecond reaches the due time exactly and triggers it.
  clock.advance(399ms);
  reloader.on_wait_ended();
  EXPECT_EQ(reloads(), 2u);
  clock.advance(1ms);
  reloader.on_wait_ended();
  EXPECT_EQ(reloads(), 3u);
  EXPECT_EQ(reloader.trailing_reload_due(), std::nullopt);
  // Long after the window has ended, another ended wait must not reload by itself.
  clock.advance(10s);
  reloader.on_wait_ended();
  EXPECT_EQ(reloads(), 3u) << "nothing was dropped, so nothing is owed";
}

TEST_F(ConfigReloaderTest, IgnoresOtherEventsAndWatcherErrors) {
  reloader.on_item(platform::FsWatchError{.message = "lost"});
  reloader.on_item(FsEvent{.kind = FsEventKind::Remove, .paths = {file}});
  reloader.on_item(FsEvent{.kind = FsEventKind::Modify, .paths = {dir.path() / "quab.yaml"}});
  EXPECT_EQ(reloads(), 0u);
  EXPECT_EQ(reloader.trailing_reload_due(), std::nullopt);
  // The clock has not moved since the ignored events, so this reload comes at once only if none of
  // them opened a window.
  change();
  EXPECT_EQ(reloads(), 1u) << "ignored events did not move the window";
}

TEST_F(ConfigReloaderTest, FailedReloadWarnsAndTriesAgainLater) {
  dir.write("quab.yml", "name: [broken\n");
  change();
  // The change is still reported as a modification, so the reloader tries to read the file and
  // fails there, after failing in the parser the first time.
  std::filesystem::remove(file);
  // Moves a full window on, so the second change is attempted right away instead of being put off.
  clock.advance(kReloadWindow);
  change();
  EXPECT_EQ(reloads(), 0u);
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, spdlog::level::warn);
    EXPECT_EQ(line.target, "marplune_lib::file_watcher");
  }
  // rfind from position 0 tests for a prefix; the YAML parser's own wording after it is left open.
  EXPECT_EQ(lines[0].text.rfind("Failed to reload config: Config error: Failed to parse YAML: ", 0), 0u)
      << lines[0].text;
  EXPECT_EQ(lines[1].text, "Failed to reload config: Config error: Failed to read " + file.string() +
                               ": No such file or directory (os error 2)");
}

// The real thread on a real folder: inotify, the loop, the window and the owner's shutdown.
class ConfigWatcherThreadTest : public ::testing::Test {
 protected:
  // The project file does not exist yet when the watcher starts; the first probe creates it.
  void SetUp() override {
    watcher = start_config_watcher(sink, file);
    ASSERT_TRUE(watcher);
    wait_until_watching();
  }

  // Saves as most editors do: a temporary file moved over the project file.
  void save(const std::string& text) {
    // The temporary file has another name than the watched one, so writing it does not qualify. It
    // lies in the same folder, which lets the rename replace the project file in one step.
    dir.write(".quab.yml.tmp", text);
    std::filesystem::rename(dir.path() / ".quab.yml.tmp", file);
  }

  // The watch is set up on the thread; saves before it are not seen. Probe until one is.
  void wait_until_watching() {
    ASSERT_TRUE(testing::eventually([&] {
      save("name: probe\n");
      return sink->wait_for(1, 150ms);
    })) << "the watcher never saw a save";
    // Waiting past the window lets a reload still owed to a probe arrive before the clear;
    // otherwise it would be counted as an event of the test itself.
    std::this_thread::sleep_for(kReloadWindow + 100ms);
    sink->clear();
  }

  // Joins the project names in order of arrival, each followed by a semicolon, so one comparison
  // checks content, order and number of events.
  std::string names_of_events() const {
    std::string names;
    for (const auto& event : sink->events()) names += Json::parse(event.payload).at("name").get<std::string>() + ";";
    return names;
  }

  TempDir dir;
  std::filesystem::path file = dir.path() / "quab.yml";
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  LogCapture logs;
  // Declared last and so destroyed first: the thread is stopped and joined while the folder, the
  // sink and the log capture still exist.
  std::unique_ptr<StoppableThread> watcher;
};

TEST_F(ConfigWatcherThreadTest, AtomicSaveGivesExactlyOneEvent) {
  save("name: demo\nicon: logo.png\n");
  ASSERT_TRUE(sink->wait_for(1));
  // A surplus reload could come as late as the end of the window, so the count is taken only after
  // that.
  std::this_thread::sleep_for(kReloadWindow + 200ms);
  const auto events = sink->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "config:reloaded");
  EXPECT_EQ(events[0].payload, R"({"name":"demo","icon":"logo.png","bees":{},"bee_order":[]})");
}

TEST_F(ConfigWatcherThreadTest, BadYamlWarnsAndTheFixAfterTheWindowIsEmitted) {
  save("name: demo\nbees: [\n");
  // The warning marks the moment the failed attempt was made; the sleep below is measured from
  // there.
  ASSERT_TRUE(testing::eventually([&] { return !logs.lines().empty(); }));
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0].level, spdlog::level::warn);
  EXPECT_NE(logs.lines()[0].text.find("Failed to parse YAML: "), std::string::npos);
  EXPECT_TRUE(sink->events().empty());

  std::this_thread::sleep_for(kReloadWindow + 50ms);
  save("name: fixed\n");
  ASSERT_TRUE(sink->wait_for(1));
  EXPECT_EQ(names_of_events(), "fixed;");
}

// Two saves in quick succession: the second lands inside the window of the first, and must
// still reach the page once the window ends, or the page would show a stale project.
TEST_F(ConfigWatcherThreadTest, SecondOfTwoQuickSavesIsDelivered) {
  save("name: first\n");
  ASSERT_TRUE(sink->wait_for(1));
  std::this_thread::sleep_for(100ms);
  save("name: second\n");
  ASSERT_TRUE(sink->wait_for(2));
  // Leaves time for a third event, which would show that the second save was delivered twice.
  std::this_thread::sleep_for(kReloadWindow + 200ms);
  EXPECT_EQ(names_of_events(), "first;second;");
}

TEST_F(ConfigWatcherThreadTest, DeletingTheFileGivesNothing) {
  // The file is there because the probes in SetUp saved it, so this is a real removal.
  std::filesystem::remove(file);
  // That nothing happens can only be seen by waiting, here beyond the time a delayed reload could
  // take.
  std::this_thread::sleep_for(kReloadWindow + 200ms);
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(logs.lines().empty());
}

TEST_F(ConfigWatcherThreadTest, DestroyingTheOwnerEndsTheThread) {
  // Establishes that the name can be found at all, without which its absence later would prove
  // nothing.
  EXPECT_TRUE(has_thread_named("config-watcher"));
  watcher.reset();
  // The join returns as the thread ends; the kernel lists it a moment longer.
  EXPECT_TRUE(marplune::testing::eventually([] { return !has_thread_named("config-watcher"); }));
}

TEST(ConfigWatcherStart, FolderThatCannotBeWatchedIsLoggedAndEndsTheThread) {
  LogCapture logs;
  TempDir dir;
  const auto missing = dir.path() / "gone";
  auto watcher = start_config_watcher(std::make_shared<RecordingSink>(), missing / "quab.yml");
  // Starting succeeds even so, because the watch is set up on the thread; the failure appears only
  // in the log, with the folder's path and not the file's.
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(testing::eventually([&] { return !logs.lines().empty(); }));
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, spdlog::level::err);
  EXPECT_EQ(lines[0].text, "Failed to watch " + missing.string() + ": No such file or directory (os error 2)");
  // The thread ends by itself here: its owner is still alive and has not asked it to stop.
  EXPECT_TRUE(marplune::testing::eventually([] { return !has_thread_named("config-watcher"); }));
}

}  // namespace
}  // namespace marplune::file_watcher
