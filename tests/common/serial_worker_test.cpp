/*
 * Checks that a single worker runs queued jobs in the order they were added, on a thread of the
 * given name, and goes on after a job throws.
 */
#include "common/serial_worker.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <vector>

#include "support/processes.hpp"

namespace marplune {
namespace {

using marplune::testing::has_thread_named;

TEST(SerialWorker, RunsJobsOneAfterAnotherInOrderAndOutlivesAJobThatThrows) {
  SerialWorker worker("serial-test");
  std::vector<int> order;  // touched only by the worker until the last job has run
  std::promise<void> done;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(worker.run([&order, i] {
      order.push_back(i);
      if (i == 10) throw std::runtime_error("a job's own failure");
    }));
  }
  ASSERT_TRUE(worker.run([&] {
    EXPECT_TRUE(has_thread_named("serial-test"));
    done.set_value();
  }));
  // This job was queued last, so its signal means all fifty have run, and order can be read here
  // without a lock.
  done.get_future().wait();
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace marplune
