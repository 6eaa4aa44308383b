#include "token_watcher/token_watcher.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include "support/processes.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "token_watcher/watcher_pass.hpp"
#include "watcher_fakes.hpp"

extern char** environ;

namespace marplune::token_watcher {
namespace {

namespace fs = std::filesystem;
using marplune::testing::has_thread_named;
using marplune::testing::ScopedEnv;
using marplune::testing::TempDir;
using testing::append_to;
using testing::running_bee;

// Records every pause and sleeps only briefly, so a test sees many passes quickly.
class RecordingSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    {
      std::lock_guard lock(mutex_);
      pauses_.push_back(duration);
    }
    slept_.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::vector<std::chrono::milliseconds> wait_for_pauses(std::size_t count) {
    std::unique_lock lock(mutex_);
    slept_.wait_for(lock, marplune::testing::kHangLimit, [&] { return pauses_.size() >= count; });
    return pauses_;
  }

  // The pause of the first pass that began after this call: the one after the next to be recorded,
  // since the next may come from a pass already under way.
  std::chrono::milliseconds pause_of_a_pass_begun_now() {
    std::size_t recorded = 0;
    {
      std::lock_guard lock(mutex_);
      recorded = pauses_.size();
    }
    const auto pauses = wait_for_pauses(recorded + 2);
    return pauses.size() > recorded + 1 ? pauses[recorded + 1] : std::chrono::milliseconds(-1);
  }

 private:
  std::mutex mutex_;
  std::condition_variable slept_;
  std::vector<std::chrono::milliseconds> pauses_;
};

struct Fixture {
  TempDir home;
  std::shared_ptr<testing::FakeRegistry> registry = std::make_shared<testing::FakeRegistry>();
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<std::atomic<bool>> tracking = std::make_shared<std::atomic<bool>>(true);

  TokenWatcherSetup setup(std::shared_ptr<Sleeper> sleeper) const {
    return {.sink = sink,
            .registry = registry,
            .tracking_enabled = tracking,
            .home = home.path(),
            .sleeper = std::move(sleeper)};
  }
};

TEST(TokenWatcherThread, RunsItsFirstPassAtOnceAndStopsWhenItsOwnerGoes) {
  Fixture fixture;
  append_to(fixture.home.path() / ".gemini" / "telemetry.log", "\"input_token_count\": 3\n");
  fixture.registry->set_bees({running_bee("g", "gemini", "/w")});
  {
    auto watcher = start_token_watcher(fixture.setup(nullptr));
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(fixture.sink->wait_until([](const auto& events) { return !events.empty(); }));
    EXPECT_TRUE(has_thread_named("token-watcher"));
    // Destroying the watcher now cuts its 5 s sleep short.
  }
  // The kernel can still list a joined thread for a moment while it finishes exiting.
  EXPECT_TRUE(marplune::testing::eventually([] { return !has_thread_named("token-watcher"); }));
  EXPECT_EQ(fixture.sink->events().size(), 1u);
}

TEST(TokenWatcherThread, SleepsLongerWhileTrackingIsOffOrNoAgentRuns) {
  Fixture fixture;
  auto sleeper = std::make_shared<RecordingSleeper>();
  fixture.tracking->store(false);
  fixture.registry->set_bees({running_bee("c", "claude", "/w")});
  auto watcher = start_token_watcher(fixture.setup(sleeper));
  ASSERT_TRUE(watcher);
  EXPECT_EQ(sleeper->pause_of_a_pass_begun_now(), kPauseWhileIdle);

  fixture.tracking->store(true);
  EXPECT_EQ(sleeper->pause_of_a_pass_begun_now(), kPauseAfterPass);

  fixture.registry->set_bees({});
  EXPECT_EQ(sleeper->pause_of_a_pass_begun_now(), kPauseWhileIdle);
}

TEST(TokenWatcherHome, IsHomeWhenSetAndValidElseTheCurrentFolder) {
  const struct {
    std::optional<std::string> home;
    fs::path expected;
  } rows[] = {{"/home/ada", "/home/ada"}, {std::nullopt, "."}, {"/home/\xFF", "."}};
  for (const auto& row : rows) {
    ScopedEnv profile("USERPROFILE", "/profile");
    ScopedEnv home("HOME", row.home);
    EXPECT_EQ(watcher_home_folder(), row.expected);
  }
}

// A real agent-named process appends to its session log while the watcher runs; the page must
// end up with exactly the figures of every line the process wrote, none counted twice.
TEST(TokenWatcherEndToEnd, FollowsTheLogARunningClaudeBeeAppendsTo) {
  Fixture fixture;
  const fs::path work = fixture.home.path() / "work" / "app";
  fs::create_directories(work);
  // The folder name is the working dir with every "/" turned into "-".
  std::string folder = work.string();
  std::ranges::replace(folder, '/', '-');
  const fs::path session = fixture.home.path() / ".claude" / "projects" / folder / "session.jsonl";
  fs::create_directories(session.parent_path());

  const fs::path agent = fixture.home.path() / "bin" / "claude";
  fixture.home.write("bin/claude",
                     "#!/bin/sh\n"
                     "i=1\n"
                     "while [ $i -le 20 ]; do\n"
                     "  printf '{\"type\":\"assistant\",\"requestId\":\"r%s\",\"message\":{\"id\":\"m%s\",\"usage\":"
                     "{\"input_tokens\":10,\"output_tokens\":1}}}\\n' $i $i >> \"$1\"\n"
                     "  printf '{\"type\":\"assistant\",\"requestId\":\"r%s\",\"message\":{\"id\":\"m%s\",\"usage\":"
                     "{\"input_tokens\":10,\"output_tokens\":1}}}\\n' $i $i >> \"$1\"\n"
                     "  sleep 0.05\n"
                     "  i=$((i + 1))\n"
                     "done\n"
                     "printf '{\"type\":\"result\",\"costUSD\":1.5}\\n' >> \"$1\"\n");
  fs::permissions(agent, fs::perms::owner_all);
  append_to(session, "{\"type\":\"user\",\"message\":{\"content\":\"start\"}}\n");

  const std::string command = agent.string() + " --print";
  std::vector<std::string> argv_text = {agent.string(), session.string()};
  std::vector<char*> argv = {argv_text[0].data(), argv_text[1].data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, agent.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  fixture.registry->set_bees({running_bee("queen/claude-1", command, work.string())});

  auto sleeper = std::make_shared<RecordingSleeper>();
  auto watcher = start_token_watcher(fixture.setup(sleeper));
  ASSERT_TRUE(watcher);
  const std::string final_record =
      R"({"beeId":"queen/claude-1","inputTokens":200,"outputTokens":20,"cacheReadTokens":0,"cacheCreationTokens":0,"totalCostUsd":1.5})";
  const bool reached = fixture.sink->wait_until([&](const auto& events) {
    return !events.empty() && events.back().payload.find(final_record) != std::string::npos;
  });
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(reached) << (fixture.sink->events().empty() ? "no event" : fixture.sink->events().back().payload);
  // Figures reached the page while the agent was still writing, not only once it had finished.
  EXPECT_GE(fixture.sink->events().size(), 2u);
}

}  // namespace
}  // namespace marplune::token_watcher
