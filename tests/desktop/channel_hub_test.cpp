#include "desktop/channel_hub.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

#include "common/base64.hpp"
#include "common/json.hpp"
#include "support/wait.hpp"

namespace marplune::desktop {
namespace {

using namespace std::chrono_literals;

// A page whose main loop the test turns by hand: posted tasks wait until `turn()`, and batches
// handed over stay "in the page" until `finish_deliveries()` says the page has taken them.
class ManualPage final : public PageScripts {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void evaluate(std::string, std::function<void()>) override { ADD_FAILURE() << "the hub runs no script"; }
  void deliver_channels(std::string batch_json, std::function<void()> done) override {
    std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch_json));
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
  void finish_deliveries() {
    std::vector<std::function<void()>> done;
    {
      std::lock_guard lock(mutex_);
      done.swap(pending_done_);
    }
    for (auto& each : done) each();
  }
  std::vector<std::string> batches() {
    std::lock_guard lock(mutex_);
    return batches_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::vector<std::string> batches_;
  std::vector<std::function<void()>> pending_done_;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The messages of a batch, in order: channel, index and decoded bytes.
struct SentMessage {
  std::uint64_t channel;
  std::uint64_t index;
  std::string bytes;
};
// Read as the page's bridge reads it: JSON, then each message's Base64.
std::vector<SentMessage> messages_of(const std::string& batch) {
  std::vector<SentMessage> found;
  const auto parsed = parse_json(batch);
  if (!parsed || !parsed->is_array()) {
    ADD_FAILURE() << "a batch that is no JSON array: " << batch.substr(0, 80);
    return found;
  }
  for (const Json& entry : *parsed) {
    const auto decoded = from_base64(entry.at(2).get<std::string>());
    if (!decoded) ADD_FAILURE() << "a message that is no Base64";
    found.push_back({entry.at(0).get<std::uint64_t>(), entry.at(1).get<std::uint64_t>(),
                     decoded ? std::string(decoded->begin(), decoded->end()) : std::string()});
  }
  return found;
}

TEST(ChannelHub, OneTurnSendsEverythingQueuedAsOneBatchEachChannelsChunksJoinedInOrder) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto first = hub->open(3);
  auto second = hub->open(4);
  ASSERT_TRUE(first->send(bytes("ab")));
  ASSERT_TRUE(second->send(bytes("c")));
  ASSERT_TRUE(first->send(bytes("\x1b[0m")));
  page.turn();
  ASSERT_EQ(page.batches().size(), 1u);
  EXPECT_EQ(page.batches()[0], R"([[3,0,"YWIbWzBt"],[4,0,"Yw=="]])");
  // What queues after a batch left joins no message already in the page's hands.
  ASSERT_TRUE(first->send(bytes("d")));
  page.finish_deliveries();
  page.turn();
  ASSERT_EQ(page.batches().size(), 2u);
  EXPECT_EQ(page.batches()[1], R"([[3,1,"ZA=="]])");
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
  page.finish_deliveries();
  ASSERT_EQ(late.wait_for(testing::kHangLimit), std::future_status::ready);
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
  ASSERT_EQ(waiting.wait_for(testing::kHangLimit), std::future_status::ready);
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
  ASSERT_EQ(page.batches().size(), 1u);
  EXPECT_EQ(page.batches()[0], R"([[1,0,"bmV3"]])");
}

// A document that goes away may never say it took the batches it was handed. They must not count
// against the next document, nor their late word against its own batches.
TEST(ChannelHub, BatchesAReloadedPageNeverTookHoldNothingBack) {
  ManualPage page;
  const std::vector<std::uint8_t> batch_of_bytes(ChannelHub::kMaxBatchBytes, 'x');
  auto hub = ChannelHub::create(page, ChannelHub::kMaxBatchesInFlight * batch_of_bytes.size());
  auto old_channel = hub->open(1);
  for (int batch = 0; batch < ChannelHub::kMaxBatchesInFlight; ++batch) {
    ASSERT_TRUE(old_channel->send(batch_of_bytes));
    page.turn();
  }
  ASSERT_EQ(page.batches().size(), static_cast<std::size_t>(ChannelHub::kMaxBatchesInFlight));
  hub->page_loaded();
  auto new_channel = hub->open(1);
  ASSERT_TRUE(new_channel->send(bytes("new")));
  page.turn();
  ASSERT_EQ(page.batches().size(), ChannelHub::kMaxBatchesInFlight + 1u);
  EXPECT_EQ(page.batches().back(), R"([[1,0,"bmV3"]])");
  // The old document's word arrives late, then the new one's: a full bound of new sends still fits.
  page.finish_deliveries();
  for (int batch = 0; batch < ChannelHub::kMaxBatchesInFlight; ++batch) {
    ASSERT_TRUE(new_channel->send(batch_of_bytes));
    page.turn();
  }
  EXPECT_EQ(page.batches().size(), 2u * ChannelHub::kMaxBatchesInFlight + 1u);
}

TEST(ChannelHub, ABigBacklogLeavesInBoundedBatchesOfBoundedMessagesWholeAndInOrder) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto channel = hub->open(9);
  // Reads of uneven sizes, each byte telling its position, so a lost, doubled or moved byte shows.
  std::string sent;
  for (std::size_t size = 1; sent.size() < 2 * ChannelHub::kMaxBatchBytes + 1; size = size % 4096 + 997) {
    std::string chunk;
    for (std::size_t i = 0; i < size; ++i) chunk += static_cast<char>('a' + (sent.size() + i) % 26);
    ASSERT_TRUE(channel->send(bytes(chunk)));
    sent += chunk;
  }
  for (int turns = 0; turns < 6; ++turns) {
    page.turn();
    page.finish_deliveries();
  }
  EXPECT_EQ(page.batches().size(), 3u);
  std::string received;
  std::uint64_t next_index = 0;
  for (const std::string& batch_text : page.batches()) {
    std::size_t batch_bytes = 0;
    for (const SentMessage& message : messages_of(batch_text)) {
      EXPECT_EQ(message.channel, 9u);
      EXPECT_EQ(message.index, next_index++);
      EXPECT_LE(message.bytes.size(), ChannelHub::kMaxMessageBytes);
      batch_bytes += message.bytes.size();
      received += message.bytes;
    }
    EXPECT_LE(batch_bytes, ChannelHub::kMaxBatchBytes);
  }
  EXPECT_EQ(received, sent);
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
  EXPECT_TRUE(Waiter(channel).ended(testing::kHangLimit)) << "at the high mark the sender goes on";
  ASSERT_TRUE(channel->send(bytes("9")));
  Waiter waiter(channel);
  EXPECT_FALSE(waiter.ended(50ms));
  hub->acknowledge(1, 6);  // 3 left: below the high mark, above the low one
  EXPECT_FALSE(waiter.ended(50ms));
  hub->acknowledge(1, 1);
  EXPECT_TRUE(waiter.ended(testing::kHangLimit));
  EXPECT_EQ(hub->flow_state(1)->unacknowledged, 2u);
  EXPECT_EQ(hub->flow_state(1)->peak, 9u);
}

// A channel whose page object never acknowledges (no widget behind it) must not stall its bee.
TEST(ChannelHubFlow, AChannelThePageNeverAcknowledgedNeverWaits) {
  ManualPage page;
  auto hub = paced_hub(page);
  auto channel = hub->open(1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(channel->send(bytes("0123456789")));
  EXPECT_TRUE(Waiter(channel).ended(testing::kHangLimit));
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
    EXPECT_TRUE(waiter.ended(testing::kHangLimit)) << c.what;
    EXPECT_TRUE(Waiter(channel).ended(testing::kHangLimit)) << c.what << ": a later wait returns at once too";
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
  ASSERT_EQ(page.batches().size(), 1u);
  const std::vector<SentMessage> batch = messages_of(page.batches()[0]);
  ASSERT_GE(batch.size(), 2u);
  EXPECT_EQ(batch[0].channel, 1u);
  EXPECT_EQ(batch[1].channel, 2u) << "the quiet channel's turn comes right after the flood's first message";
  EXPECT_EQ(batch[1].bytes, "prompt$ ");
}

// What the page holds undecoded while ten bees flood stays under two portions of batches: a
// window of two batches of two portions each had a megabyte in the page's hands.
TEST(ChannelHub, AnAnswerDuringTenFloodsWaitsForUnderTwoPortionsOfBatches) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  std::vector<ChannelPtr> floods;
  for (std::uint64_t id = 1; id <= 10; ++id) floods.push_back(hub->open(id));
  const std::vector<std::uint8_t> chunk(4096, 'x');
  for (std::size_t sent = 0; sent < ChannelHub::kFrameBytes; sent += chunk.size()) {
    for (const ChannelPtr& flood : floods) ASSERT_TRUE(flood->send(chunk));
  }
  // The page parses nothing meanwhile: whatever is handed over stays ahead of the next answer.
  for (int turns = 0; turns < 4; ++turns) page.turn();
  std::size_t ahead = 0;
  for (const std::string& batch : page.batches()) {
    for (const SentMessage& message : messages_of(batch)) ahead += message.bytes.size();
  }
  EXPECT_GE(page.batches().size(), 2u) << "the next batch is built while the page parses one";
  EXPECT_LT(ahead, 2 * ChannelHub::kFrameBytes);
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

namespace marplune::desktop {
namespace {

// A pane that closed must cost the page nothing more: its bee's sends fail, so the core drops the
// channel, and what was still queued for it never reaches the page.
TEST(ChannelHub, AClosedChannelIsSentNothingMoreAndItsSendsFail) {
  ManualPage page;
  auto hub = ChannelHub::create(page);
  auto closed = hub->open(1);
  auto other = hub->open(2);
  ASSERT_TRUE(closed->send(bytes("queued")));
  hub->close(1);
  EXPECT_FALSE(closed->send(bytes("later")));
  ASSERT_TRUE(other->send(bytes("still")));
  page.turn();
  ASSERT_EQ(page.batches().size(), 1u);
  EXPECT_EQ(page.batches()[0], R"([[2,0,"c3RpbGw="]])");
  // Once its last sender is gone the id is forgotten; a reload's channel of that id is a new one.
  closed.reset();
  hub->page_loaded();
  EXPECT_TRUE(hub->open(1)->send(bytes("new")));
}

TEST(ChannelHub, AChannelForRequestsOnlyIsSentThemUnpacedAndSaysWhatWentByUnseen) {
  ManualPage page;
  auto hub = ChannelHub::create(page, ChannelHub::kMaxPendingBytes, FlowWindow{8, 2});
  hub->acknowledge(1, 0);
  // The page asks before it attaches the channel: the command's own sender is the only one.
  EXPECT_FALSE(hub->open(1)->receive_queries_only(true));
  auto channel = hub->open(1);
  EXPECT_FALSE(hub->flow_state(1)) << "no widget parses it, so nothing paces it";
  ASSERT_TRUE(channel->send(bytes("a flood of text \x1b[")));
  ASSERT_TRUE(channel->send(bytes("c and more text")));
  EXPECT_TRUE(Waiter(channel).ended(testing::kHangLimit));
  page.turn();
  ASSERT_EQ(page.batches().size(), 1u);
  EXPECT_EQ(page.batches()[0], R"([[1,0,"G1tj"]])");  // ESC [ c
  EXPECT_TRUE(hub->receive_queries_only(1, false));
  EXPECT_EQ(hub->flow_state(1)->unacknowledged, 0u) << "paced again, as before";
  ASSERT_TRUE(channel->send(bytes("all")));
  EXPECT_EQ(hub->flow_state(1)->unacknowledged, 3u);

  // Asked again with nothing but requests in between: nothing went by.
  EXPECT_FALSE(hub->receive_queries_only(1, true));
  ASSERT_TRUE(channel->send(bytes("\x1b]11;?\x07")));
  EXPECT_FALSE(hub->receive_queries_only(1, false));
}

}  // namespace
}  // namespace marplune::desktop

namespace marplune::desktop {
namespace {

// A widget with a frame's parsing still ahead gets the next output as one frame's portion, not
// as whatever one main-loop turn had read; one about to run dry gets it at once.
TEST(ChannelHubFlow, AWidgetBusyForAFrameTakesOutputInFramePortions) {
  ManualPage page;
  auto hub = ChannelHub::create(page, ChannelHub::kMaxPendingBytes, FlowWindow{4 * ChannelHub::kFrameBytes, 0});
  auto channel = hub->open(1);
  hub->acknowledge(1, 0);
  const std::vector<std::uint8_t> chunk(4096, 'x');
  const auto send_bytes = [&](std::size_t total) {
    for (std::size_t sent = 0; sent < total; sent += chunk.size()) ASSERT_TRUE(channel->send(chunk));
  };
  // Turns the page until nothing more is handed over: a portion may span several batches.
  const auto handed_over = [&] {
    for (std::size_t before = SIZE_MAX; before != page.batches().size();) {
      before = page.batches().size();
      page.turn();
      page.finish_deliveries();
    }
    std::size_t bytes = 0;
    for (const std::string& batch : page.batches()) {
      for (const SentMessage& message : messages_of(batch)) bytes += message.bytes.size();
    }
    return bytes;
  };

  send_bytes(4096);
  EXPECT_EQ(handed_over(), 4096u) << "an idle widget gets output at once";
  send_bytes(ChannelHub::kFrameBytes);
  const std::size_t busy = handed_over();
  EXPECT_EQ(busy, 4096u + ChannelHub::kFrameBytes);
  send_bytes(8192);
  EXPECT_EQ(handed_over(), busy) << "held while the widget has a frame's parsing ahead";
  send_bytes(ChannelHub::kFrameBytes - 8192);
  EXPECT_EQ(handed_over(), busy + ChannelHub::kFrameBytes) << "a full portion goes";

  send_bytes(8192);
  EXPECT_EQ(handed_over(), busy + ChannelHub::kFrameBytes);
  hub->acknowledge(1, busy + ChannelHub::kFrameBytes / 2);
  EXPECT_EQ(handed_over(), busy + ChannelHub::kFrameBytes) << "half a portion still to parse";
  hub->acknowledge(1, ChannelHub::kFrameBytes / 2);
  EXPECT_EQ(handed_over(), busy + ChannelHub::kFrameBytes + 8192) << "the widget is about to run dry: the rest goes";
}

}  // namespace
}  // namespace marplune::desktop
