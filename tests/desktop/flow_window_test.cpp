/*
 * Checks the count of unacknowledged data that decides when a sender pauses. One window goes
 * through a list of steps, each adding what was sent and then taking off what was acknowledged,
 * with the balance and the paused state compared after both. The steps build on each other, so
 * their order matters.
 */
#include "desktop/flow_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marplune::desktop {
namespace {

// The marks are hysteresis: a sender paused above the high mark stays paused until the receiver
// is back at the low one, not merely below the high one.
TEST(FlowWindow, PausesAboveTheHighMarkAndResumesOnlyAtTheLowOne) {
  // The amounts sent and acknowledged belong to this step alone, while unacknowledged and paused
  // are the state expected once it is done.
  struct Step {
    const char* what;
    std::size_t sent;
    std::size_t acknowledged;
    std::size_t unacknowledged;
    bool paused;
  };
  // The balance runs 100, 101, 51, 21, 20, 90, 4186, 0. At 51 and 21 the window is still paused,
  // yet at 90 it is not, because it resumed at 20. The last step takes 10000 from 4186 and must
  // stop at zero, not wrap round.
  const Step steps[] = {
      {.what = "up to the high mark", .sent = 100, .acknowledged = 0, .unacknowledged = 100, .paused = false},
      {.what = "one past it", .sent = 1, .acknowledged = 0, .unacknowledged = 101, .paused = true},
      {.what = "back below the high mark", .sent = 0, .acknowledged = 50, .unacknowledged = 51, .paused = true},
      {.what = "just above the low mark", .sent = 0, .acknowledged = 30, .unacknowledged = 21, .paused = true},
      {.what = "at the low mark", .sent = 0, .acknowledged = 1, .unacknowledged = 20, .paused = false},
      {.what = "more, still under the high mark", .sent = 70, .acknowledged = 0, .unacknowledged = 90, .paused = false},
      {.what = "far past the high mark at once",
       .sent = 4096,
       .acknowledged = 0,
       .unacknowledged = 4186,
       .paused = true},
      {.what = "an acknowledgement of more than was sent",
       .sent = 0,
       .acknowledged = 10000,
       .unacknowledged = 0,
       .paused = false},
  };
  FlowWindow window(100, 20);
  for (const Step& step : steps) {
    window.sent(step.sent);
    window.acknowledged(step.acknowledged);
    EXPECT_EQ(window.unacknowledged(), step.unacknowledged) << step.what;
    EXPECT_EQ(window.paused(), step.paused) << step.what;
  }
  // The peak is the largest balance reached, 90 + 4096, and stays after the balance has dropped to
  // zero.
  EXPECT_EQ(window.peak(), 4186u);
}

TEST(FlowWindow, TheDefaultMarksLeaveRoomBetweenThem) {
  const FlowWindow window;
  EXPECT_FALSE(window.paused());
  static_assert(FlowWindow::kLowWatermark < FlowWindow::kHighWatermark);
}

}  // namespace
}  // namespace marplune::desktop
