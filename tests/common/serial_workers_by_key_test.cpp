#include "common/serial_workers_by_key.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "support/processes.hpp"
#include "support/wait.hpp"

namespace marplune {
namespace {

using namespace std::chrono_literals;
using marplune::testing::eventually;
using marplune::testing::has_thread_named;
using marplune::testing::kHangLimit;

// One key's jobs keep their order one at a time; a key held by a slow job holds no other key.
TEST(SerialWorkersByKey, AKeysJobsRunInOrderWhileAnotherKeyRunsOn) {
  SerialWorkersByKey workers("keyed-test");
  std::promise<void> release;
  auto released = release.get_future().share();
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::promise<void> last_of_held;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(workers.run("held", [&, i, released] {
      most_running = std::max(most_running.load(), ++running);
      if (i == 0) (void)released.wait_for(kHangLimit);
      --running;
      if (i == 5) throw std::runtime_error("a job's own failure");
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      if (i == 19) last_of_held.set_value();
    }));
  }
  std::promise<void> other;
  ASSERT_TRUE(workers.run("other", [&other] { other.set_value(); }));
  ASSERT_EQ(other.get_future().wait_for(kHangLimit), std::future_status::ready) << "held up by the other key";

  release.set_value();
  ASSERT_EQ(last_of_held.get_future().wait_for(kHangLimit), std::future_status::ready);
  std::vector<int> expected;
  for (int i = 0; i < 20; ++i) {
    if (i != 5) expected.push_back(i);
  }
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most_running, 1);
  EXPECT_TRUE(eventually([] { return !has_thread_named("keyed-test"); })) << "an idle key keeps a thread";
}

// A checkout still running at quit must neither hold the quit up nor be cut off: the owner goes
// at once, the running job ends on its own, and what was queued behind it never runs.
TEST(SerialWorkersByKey, TheOwnerGoesWithoutWaitingAndTheRunningJobFinishesAlone) {
  std::promise<void> started;
  std::promise<void> release;
  auto finished = std::make_shared<std::promise<void>>();
  auto queued_ran = std::make_shared<std::atomic<bool>>(false);
  {
    SerialWorkersByKey workers("keyed-owner");
    ASSERT_TRUE(workers.run("repository", [&started, released = release.get_future().share(), finished] {
      started.set_value();
      (void)released.wait_for(kHangLimit);
      finished->set_value();
    }));
    ASSERT_TRUE(workers.run("repository", [queued_ran] { *queued_ran = true; }));
    ASSERT_EQ(started.get_future().wait_for(kHangLimit), std::future_status::ready);
  }
  auto done = finished->get_future();
  EXPECT_EQ(done.wait_for(0s), std::future_status::timeout) << "the owner waited for the running job";
  release.set_value();
  ASSERT_EQ(done.wait_for(kHangLimit), std::future_status::ready);
  EXPECT_TRUE(eventually([] { return !has_thread_named("keyed-owner"); }));
  EXPECT_FALSE(*queued_ran);
}

}  // namespace
}  // namespace marplune
