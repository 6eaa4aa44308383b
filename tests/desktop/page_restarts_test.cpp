/*
 * Checks the limit on loading a page again after it has ended. Each end is reported with its time,
 * and the answer says whether to load the page once more. The times are made up and passed in, so
 * a span of minutes is tested without waiting.
 */
#include "desktop/page_restarts.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace marplune::desktop {
namespace {

using std::chrono::seconds;

struct RestartCase {
  const char* name;
  // One entry for each end, in rising order; the entry at the same index in reloaded is the answer
  // expected for it.
  std::vector<int> ends_at_seconds;
  std::vector<bool> reloaded;
};

// A page that ends five times within a minute comes back each time; the sixth is not loaded
// again. Ends spread wider than the span never add up.
TEST(PageRestarts, LoadsAgainUntilThePageEndsTooOftenWithinTheSpan) {
  // At second 5 six ends lie within the minute, so the sixth is refused. At second 60 the end at 0
  // no longer counts, which leaves 1, 2, 3, 4 and 60: five, still allowed.
  const std::vector<RestartCase> cases = {
      {"one end", {0}, {true}},
      {"five quick ends", {0, 1, 2, 3, 4}, {true, true, true, true, true}},
      {"the sixth within a minute", {0, 1, 2, 3, 4, 5}, {true, true, true, true, true, false}},
      {"the sixth a minute after the first", {0, 1, 2, 3, 4, 60}, {true, true, true, true, true, true}},
      {"one a minute for ten minutes", {0, 60, 120, 180, 240, 300, 360, 420, 480, 540}, std::vector<bool>(10, true)},
      {"giving up lasts while ends keep coming", {0, 1, 2, 3, 4, 5, 6}, {true, true, true, true, true, false, false}},
  };
  for (const RestartCase& c : cases) {
    PageRestarts restarts;
    const auto start = PageRestarts::Clock::time_point{} + seconds(1000);
    std::vector<bool> reloaded;
    for (int at : c.ends_at_seconds) reloaded.push_back(restarts.page_ended(start + seconds(at)));
    EXPECT_EQ(reloaded, c.reloaded) << c.name;
  }
}

TEST(PageRestarts, AResetStartsTheCountOver) {
  PageRestarts restarts;
  const auto now = PageRestarts::Clock::time_point{} + seconds(1000);
  // All ends share one instant, so only the reset, and not the passing of time, can explain why
  // the last one is allowed again.
  for (std::size_t i = 0; i < PageRestarts::kMaxRestartsInSpan; ++i) ASSERT_TRUE(restarts.page_ended(now));
  EXPECT_FALSE(restarts.page_ended(now));
  restarts.reset();
  EXPECT_TRUE(restarts.page_ended(now));
}

}  // namespace
}  // namespace marplune::desktop
