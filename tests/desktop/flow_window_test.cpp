#include "desktop/flow_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marplune::desktop {
namespace {

// The marks are hysteresis: a sender paused above the high mark stays paused until the receiver
// is back at the low one, not merely below the high one.
TEST(FlowWindow, PausesAboveTheHighMarkAndResumesOnlyAtTheLowOne) {
  struct Step {
    const char* what;
    std::size_t sent;
    std::size_t acknowledged;
    std::size_t unacknowledged;
    bool paused;
  };
  const Step steps[] = {
      {"up to the high mark", 100, 0, 100, false},
      {"one past it", 1, 0, 101, true},
      {"back below the high mark", 0, 50, 51, true},
      {"just above the low mark", 0, 30, 21, true},
      {"at the low mark", 0, 1, 20, false},
      {"more, still under the high mark", 70, 0, 90, false},
      {"far past the high mark at once", 4096, 0, 4186, true},
      {"an acknowledgement of more than was sent", 0, 10000, 0, false},
  };
  FlowWindow window(100, 20);
  for (const Step& step : steps) {
    window.sent(step.sent);
    window.acknowledged(step.acknowledged);
    EXPECT_EQ(window.unacknowledged(), step.unacknowledged) << step.what;
    EXPECT_EQ(window.paused(), step.paused) << step.what;
  }
  EXPECT_EQ(window.peak(), 4186u);
}

TEST(FlowWindow, TheDefaultMarksLeaveRoomBetweenThem) {
  const FlowWindow window;
  EXPECT_FALSE(window.paused());
  static_assert(FlowWindow::kLowWatermark < FlowWindow::kHighWatermark);
}

}  // namespace
}  // namespace marplune::desktop
