#include "app/host_notifier.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "desktop/fake_host.hpp"

namespace marplune::app {
namespace {

// The notify tool shows through the host's own notifier: one of its own would bypass the host's
// and, under automation, go unrecorded.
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
