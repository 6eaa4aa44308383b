#include "desktop/channel_hub.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace marplune::desktop {
namespace {

using namespace std::chrono_literals;

// A page whose main loop the test turns by hand: posted tasks wait until `turn()`, and evaluated
// scripts stay "in the page" until `finish_evaluations()` says the page has run them.
class ManualPage final : public PageScripts {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void evaluate(std::string script, std::function<void()> done) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
    pending_done_.push_back(std::move(done));
  }
  void turn() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }
  void finish_evaluations() {
    std::vector<std::function<void()>> done;
    {
      std::lock_guard lock(mutex_);
      done.swap(pending_done_);
    }
    for (auto& each : done) each();
  }
  std::vector<std::string> scripts() {
    std::lock_guard lock(mutex_);
    return scripts_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::vector<std::string> scripts_;
  std::vector<std::function<void()>> pending_done_;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ChannelHub, OneTurnSendsEverythingQueuedAsOneBatchInOrder) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto first = hub->open(3);
  auto second = hub->open(4);
  ASSERT_TRUE(first->send(bytes("ab")));
  ASSERT_TRUE(second->send(bytes("c")));
  ASSERT_TRUE(first->send(bytes("\x1b[0m")));
  page.turn();
  ASSERT_EQ(page.scripts().size(), 1u);
  EXPECT_EQ(page.scripts()[0],
            "window.__MARPLUNE__&&window.__MARPLUNE__.channel([[3,0,\"YWI=\"],[4,0,\"Yw==\"],[3,1,\"G1swbQ==\"]])");
}

TEST(ChannelHub, CountsOnlyTheSendersThatStillExist) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto kept = hub->open(1);
  {
    auto replaced = hub->open(2);
    auto torn_down = hub->open(3);
    EXPECT_EQ(hub->live_channels(), 3u);
  }
  EXPECT_EQ(hub->live_channels(), 1u);
  kept.reset();
  EXPECT_EQ(hub->live_channels(), 0u);
}

// A page that stops taking batches must stop the sender, not let the queue grow without end.
TEST(ChannelHub, ASendWaitsWhileThePageIsBehindAndGoesOnOnceItCatchesUp) {
  ManualPage page;
  auto hub = ChannelHub::create(page, 8);
  auto channel = hub->open(1);
  ASSERT_TRUE(channel->send(bytes("12345678")));
  std::atomic<bool> sent{false};
  auto late = std::async(std::launch::async, [&] {
    auto result = channel->send(bytes("9"));
    sent = true;
    return result.has_value();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent);
  page.turn();  // the batch is in the page's hands: still counted
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(sent);
  page.finish_evaluations();
  ASSERT_EQ(late.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(late.get());
}

TEST(ChannelHub, SendsFailOnlyOnceThePageIsGoneWaitingOnesIncluded) {
  ManualPage page;
  auto hub = ChannelHub::create(page, 4);
  auto channel = hub->open(1);
  ASSERT_TRUE(channel->send(bytes("full")));
  auto waiting = std::async(std::launch::async, [&] { return channel->send(bytes("x")).has_value(); });
  std::this_thread::sleep_for(20ms);
  hub->page_gone();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(channel->send(bytes("y")));
}

// After a reload the page's channel ids start again, so an old channel must not reach a new one.
TEST(ChannelHub, AChannelOfAReloadedPageSucceedsButReachesNobody) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto old_channel = hub->open(1);
  ASSERT_TRUE(old_channel->send(bytes("queued before the reload")));
  hub->page_loaded();
  auto new_channel = hub->open(1);
  EXPECT_TRUE(old_channel->send(bytes("after")));
  ASSERT_TRUE(new_channel->send(bytes("new")));
  page.turn();
  ASSERT_EQ(page.scripts().size(), 1u);
  EXPECT_EQ(page.scripts()[0], "window.__MARPLUNE__&&window.__MARPLUNE__.channel([[1,0,\"bmV3\"]])");
}

TEST(ChannelHub, ABigBacklogLeavesInBoundedBatches) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto channel = hub->open(9);
  const std::vector<std::uint8_t> chunk(4096, 'x');
  const std::size_t chunks = 2 * ChannelHub::kMaxBatchBytes / chunk.size() + 1;
  for (std::size_t i = 0; i < chunks; ++i) ASSERT_TRUE(channel->send(chunk));
  for (int turns = 0; turns < 6; ++turns) {
    page.turn();
    page.finish_evaluations();
  }
  EXPECT_EQ(page.scripts().size(), 3u);
  std::size_t delivered = 0;
  for (const std::string& script : page.scripts()) {
    for (std::size_t at = script.find("[9,"); at != std::string::npos; at = script.find("[9,", at + 1)) ++delivered;
  }
  EXPECT_EQ(delivered, chunks);
}

}  // namespace
}  // namespace marplune::desktop

namespace marplune::desktop {
namespace {

using namespace std::chrono_literals;

// Marks small enough to cross with a few bytes.
constexpr FlowWindow kSmallWindow{8, 2};

std::shared_ptr<ChannelHub> paced_hub(ManualPage& page) {
  return ChannelHub::create(page, ChannelHub::kMaxPendingBytes, kSmallWindow);
}

// A wait on its own thread, and whether it has ended yet.
struct Waiter {
  std::future<void> done;
  explicit Waiter(const ChannelPtr& channel)
      : done(std::async(std::launch::async, [channel] { channel->wait_for_receiver(); })) {}
  bool ended(std::chrono::milliseconds within) { return done.wait_for(within) == std::future_status::ready; }
};

TEST(ChannelHubFlow, APacedSenderWaitsAboveTheHighMarkUntilThePageIsBackAtTheLowOne) {
  ManualPage page;
  auto hub = paced_hub(page);
  auto channel = hub->open(1);
  hub->acknowledge(1, 0);
  ASSERT_TRUE(channel->send(bytes("12345678")));
  EXPECT_TRUE(Waiter(channel).ended(5s)) << "at the high mark the sender goes on";
  ASSERT_TRUE(channel->send(bytes("9")));
  Waiter waiter(channel);
  EXPECT_FALSE(waiter.ended(50ms));
  hub->acknowledge(1, 6);  // 3 left: below the high mark, above the low one
  EXPECT_FALSE(waiter.ended(50ms));
  hub->acknowledge(1, 1);
  EXPECT_TRUE(waiter.ended(5s));
  EXPECT_EQ(hub->flow_state(1)->unacknowledged, 2u);
  EXPECT_EQ(hub->flow_state(1)->peak, 9u);
}

// A channel whose page object never acknowledges (no widget behind it) must not stall its bee.
TEST(ChannelHubFlow, AChannelThePageNeverAcknowledgedNeverWaits) {
  ManualPage page;
  auto hub = paced_hub(page);
  auto channel = hub->open(1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(channel->send(bytes("0123456789")));
  EXPECT_TRUE(Waiter(channel).ended(5s));
  EXPECT_FALSE(hub->flow_state(1));
}

TEST(ChannelHubFlow, EveryWayTheWidgetOrTheSenderGoesAwayEndsTheWait) {
  const struct {
    const char* what;
    std::function<void(ChannelHub&, Channel&)> go_away;
  } cases[] = {
      {"the page closes the channel", [](ChannelHub& hub, Channel&) { hub.close(1); }},
      {"the page reloads", [](ChannelHub& hub, Channel&) { hub.page_loaded(); }},
      {"the page is gone", [](ChannelHub& hub, Channel&) { hub.page_gone(); }},
      {"the sender releases the channel", [](ChannelHub&, Channel& channel) { channel.release(); }},
  };
  for (const auto& c : cases) {
    ManualPage page;
    auto hub = paced_hub(page);
    auto channel = hub->open(1);
    hub->acknowledge(1, 0);
    ASSERT_TRUE(channel->send(bytes("0123456789")));
    Waiter waiter(channel);
    ASSERT_FALSE(waiter.ended(20ms)) << c.what;
    c.go_away(*hub, *channel);
    EXPECT_TRUE(waiter.ended(5s)) << c.what;
    EXPECT_TRUE(Waiter(channel).ended(5s)) << c.what << ": a later wait returns at once too";
  }
}

// A flood queued first must not make a quiet bee's output wait behind all of it.
TEST(ChannelHub, EachBatchTakesTheChannelsInTurn) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto flood = hub->open(1);
  auto quiet = hub->open(2);
  const std::vector<std::uint8_t> chunk(4096, 'x');
  const std::size_t chunks = 2 * ChannelHub::kMaxBatchBytes / chunk.size();
  for (std::size_t i = 0; i < chunks; ++i) ASSERT_TRUE(flood->send(chunk));
  ASSERT_TRUE(quiet->send(bytes("prompt")));
  ASSERT_TRUE(quiet->send(bytes("$ ")));
  page.turn();
  ASSERT_EQ(page.scripts().size(), 1u);
  const std::string first = page.scripts()[0];
  EXPECT_NE(first.find("[2,0,"), std::string::npos);
  EXPECT_NE(first.find("[2,1,"), std::string::npos);
  EXPECT_LT(first.find("[2,0,"), first.find("[1,2,")) << "the quiet channel's turn comes right after the first chunk";
}

}  // namespace
}  // namespace marplune::desktop

namespace marplune::desktop {
namespace {

// Reports the page sent before it reloaded arrive after it; the new page's ids name other channels.
TEST(ChannelHubFlow, OnlyAnAcknowledgementOfNothingStartsPacing) {
  ManualPage page;
  auto hub = ChannelHub::create(page, ChannelHub::kMaxPendingBytes, FlowWindow{8, 2});
  auto channel = hub->open(1);
  hub->acknowledge(1, 4096);
  EXPECT_FALSE(hub->flow_state(1));
  hub->acknowledge(1, 0);
  ASSERT_TRUE(channel->send(bytes("0123456789")));
  EXPECT_EQ(hub->flow_state(1)->unacknowledged, 10u);
}

}  // namespace
}  // namespace marplune::desktop
