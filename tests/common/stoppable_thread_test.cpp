#include "common/stoppable_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "support/processes.hpp"
#include "support/wait.hpp"

namespace marplune {
namespace {

using marplune::testing::eventually;
using marplune::testing::has_thread_named;

// A body that pauses far longer than any test runs, so only its owner's end can release it. It
// shares its stop token before pausing, for the test to see whether a stop was asked.
struct PausingBody {
  struct Seen {
    std::stop_token stop;
    std::atomic<bool> pausing = false;
    std::atomic<bool> ended = false;
  };
  std::shared_ptr<Seen> seen = std::make_shared<Seen>();

  std::function<void(const std::stop_token&)> body() const {
    return [seen = seen](const std::stop_token& stop) {
      seen->stop = stop;
      seen->pausing.store(true);
      StoppableSleeper(stop).sleep_for(std::chrono::hours(1));
      seen->ended.store(true);
    };
  }
  bool pausing() const {
    return eventually([&] { return seen->pausing.load(); });
  }
};

TEST(StoppableThread, TheOwnersEndCutsThePauseShortAndJoins) {
  PausingBody body;
  {
    auto thread = StoppableThread::start("pausing-body", body.body());
    ASSERT_TRUE(thread) << thread.error();
    ASSERT_TRUE(body.pausing());
    EXPECT_TRUE(has_thread_named("pausing-body"));
  }
  // Joined: the body has run to its end.
  EXPECT_TRUE(body.seen->ended.load());
}

TEST(StoppableThread, AMovedFromOwnerLeavesTheThreadToTheNewOne) {
  PausingBody body;
  std::optional<StoppableThread> owner;
  {
    auto started = StoppableThread::start("pausing-body", body.body());
    ASSERT_TRUE(started) << started.error();
    owner.emplace(std::move(*started));
    ASSERT_TRUE(body.pausing());
  }
  EXPECT_FALSE(body.seen->stop.stop_requested());
  owner.reset();
  EXPECT_TRUE(body.seen->ended.load());
}

}  // namespace
}  // namespace marplune
