#include "app/host_notifier.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "desktop/fake_host.hpp"

namespace marplune::app {
namespace {

// The notify tool once built a notifier of its own, so what it showed bypassed the host's
// notifier and, under automation, went unrecorded; it must reach the host's own.
TEST(HostNotifier, ShowsThroughTheHostsNotifierOnItsMainLoop) {
  auto host = std::make_shared<desktop::FakeHost>();
  std::thread loop([&] { host->run({}); });
  HostNotifier notifier(host);
  EXPECT_TRUE(notifier.show("Build", "finished"));
  host->request_exit(0);
  loop.join();
  EXPECT_EQ(host->notifications(), (std::vector<std::pair<std::string, std::string>>{{"Build", "finished"}}));

  const auto after_close = notifier.show("Late", "never shown");
  ASSERT_FALSE(after_close);
  EXPECT_EQ(after_close.error(), "the window has closed");
  EXPECT_EQ(host->notifications().size(), 1u);
}

}  // namespace
}  // namespace marplune::app
