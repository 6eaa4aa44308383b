// Channel messages from the core's threads to one page. Messages are queued in order, and once per
// main-loop turn what is queued goes to the page in one script (a single evaluation per batch
// is what keeps a flooding bee from costing an evaluation per chunk). The queue is bounded: a send
// waits while the page is behind, so a reader thread, and then its bee, slows down instead of
// memory growing. A send fails only once the page is gone; a channel of a page that has since been
// reloaded goes on succeeding and its messages are dropped, since no page object receives them.
// Each batch takes its messages from the channels with queued output in turn, so one flooding bee
// cannot hold another's output back. A channel the page paces (an acknowledgement of nothing says so)
// makes its sender wait while the page has too much of it unacknowledged; a reload, the page's
// end, closing the channel or releasing the sender ends that wait. A closed channel's sends fail,
// so its bee streams to nobody. A channel whose receiver wants only the requests a program waits
// for (a pane nobody looks at) is sent just those, and learns afterwards whether output went by.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/channel.hpp"
#include "desktop/flow_window.hpp"
#include "desktop/terminal_queries.hpp"

namespace marplune::desktop {

// What the hub needs of the page: a way onto the main loop, script evaluation there, and the
// hand-over of channel batches.
class PageScripts {
 public:
  virtual ~PageScripts() = default;
  // Any thread; the task runs on a later turn of the main loop.
  virtual void post(std::function<void()> task) = 0;
  // Main loop only; `done` runs on the main loop once the page has run the script.
  virtual void evaluate(std::string script, std::function<void()> done) = 0;
  // Main loop only; hands the page's bridge one batch, the JSON text of
  // [[channel id, running index, "Base64 bytes"], ...]; `done` runs on the main loop once the page
  // has taken it.
  virtual void deliver_channels(std::string batch_json, std::function<void()> done) = 0;
};

class ChannelHub : public std::enable_shared_from_this<ChannelHub> {
 public:
  // Bytes queued or in the page's hands before senders wait. A bee's chunk is at most 4096 bytes.
  static constexpr std::size_t kMaxPendingBytes = 4u << 20;
  // What a terminal widget parses in about one frame of the window (6 to 8 MB/s at 25 to 30
  // frames a second, drawn in software). A paced channel's output goes to the page in portions of
  // at least this while its widget still has half of this to parse: each hand-over, and the frame
  // the page draws after it, then carries a frame's worth instead of what one main-loop turn read.
  // Below half, the widget is about to run dry and gets what there is.
  static constexpr std::size_t kFrameBytes = 256u << 10;
  // Payload bytes per batch: half a frame's portion. The page hands each batch on in a task of its
  // own, so an answer that arrives meanwhile waits for one batch at most; the batches in flight
  // together stay under two portions, what the page holds undecoded. A portion goes in full
  // batches handed over one after the other, as soon as there is room for each.
  static constexpr std::size_t kMaxBatchBytes = kFrameBytes / 2;
  // Chunks of one channel that queue up while the page is busy travel as one message of up to
  // this many bytes: the page decodes and writes one array instead of one per 4096-byte read.
  // Small enough that a batch still takes turns between eight flooding channels.
  static constexpr std::size_t kMaxMessageBytes = 64u << 10;
  // Three batches in flight let the page parse one while the next two are on their way: on a
  // loaded machine a batch's way back to the main loop and a new one's to the page can take
  // longer than the page takes to decode one, which would leave it idle with two.
  static constexpr int kMaxBatchesInFlight = 3;

  static std::shared_ptr<ChannelHub> create(PageScripts& page, std::size_t max_pending_bytes = kMaxPendingBytes,
                                            FlowWindow paced_window = {});

  // A sender for the page's channel with this id.
  ChannelPtr open(std::uint64_t id);
  // Main loop: a new document replaced the page; channels opened before it are orphaned.
  void page_loaded();
  // Any thread: the page is gone for good; every send fails from now on, waiting ones included.
  void page_gone();
  // How many senders opened here still exist: a sender lives as long as the bee it streams.
  std::size_t live_channels() const { return live_channels_.load(); }

  // Any thread: the page has consumed `bytes` more of the channel's output. An acknowledgement of
  // nothing makes the channel paced from then on; others count only for a paced channel.
  void acknowledge(std::uint64_t id, std::size_t bytes);
  // Any thread: the page's receiver of the channel went away; its sender no longer waits for it,
  // what is queued for it is dropped, and its sends fail from now on.
  void close(std::uint64_t id);
  // Any thread: only the requests in the channel's output go to the page from now on, unpaced
  // (`queries_only`), or all of it again, paced if it was. Returns whether output went by unseen;
  // for a channel that was not receiving requests only, or is not known, it may have.
  bool receive_queries_only(std::uint64_t id, bool queries_only);
  // What the channel's receiver has not acknowledged (now, and at most), while it is paced.
  struct FlowState {
    std::size_t unacknowledged = 0;
    std::size_t peak = 0;
  };
  std::optional<FlowState> flow_state(std::uint64_t id);

  struct Message {
    std::uint64_t channel = 0;
    std::uint64_t index = 0;
    std::vector<std::uint8_t> bytes;
  };
  // One batch as the page's bridge reads it: [[id, index, "base64"], ...].
  static std::string batch_json(const std::vector<Message>& batch);

 private:
  class HubChannel;
  ChannelHub(PageScripts& page, std::size_t max_pending_bytes, FlowWindow paced_window)
      : page_(&page), max_pending_(max_pending_bytes), paced_window_(paced_window) {}

  Result<void> send(std::uint64_t channel, std::uint64_t generation, std::uint64_t& next_index,
                    std::span<const std::uint8_t> bytes);
  void wait_for_receiver(std::uint64_t channel, std::uint64_t generation, const bool& released);
  void release(bool& released);
  std::size_t queued_bytes_locked(std::uint64_t channel) const;
  bool ready_locked(std::uint64_t channel) const;
  void schedule_flush_locked();
  void flush();
  void clear_queue_locked();
  void drop_queue_locked(std::uint64_t channel);
  void sender_gone(std::uint64_t channel, std::uint64_t generation);

  std::atomic<std::size_t> live_channels_{0};
  std::mutex mutex_;
  std::condition_variable room_;
  PageScripts* page_;  // null once the page is gone
  const std::size_t max_pending_;
  std::condition_variable caught_up_;
  const FlowWindow paced_window_;  // the marks every paced channel starts with
  std::uint64_t generation_ = 0;
  // Queued messages by channel, and the channels with queued messages in the order they take turns.
  std::unordered_map<std::uint64_t, std::deque<Message>> queues_;
  std::deque<std::uint64_t> turns_;
  // The paced channels of the current page.
  std::unordered_map<std::uint64_t, FlowWindow> flows_;
  // The current page's channels whose receiver wants requests only (until it closes them or asks
  // for all output again), and those it closed (until the last sender of the id is gone).
  struct QueriesOnly {
    TerminalQueryFilter filter;
    bool skipped = false;
    bool was_paced = false;
  };
  std::unordered_map<std::uint64_t, QueriesOnly> queries_only_;
  std::unordered_set<std::uint64_t> closed_;
  std::unordered_map<std::uint64_t, std::size_t> senders_;  // of the current page, by id
  std::size_t pending_bytes_ = 0;                           // queued and in flight
  bool flush_scheduled_ = false;
  // Batches of the current page that it has not yet said it took, and their payload bytes.
  int batches_in_flight_ = 0;
  std::size_t in_flight_bytes_ = 0;
};

}  // namespace marplune::desktop
