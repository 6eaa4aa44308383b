#include "desktop/channel_hub.hpp"

#include <algorithm>

#include "common/base64.hpp"

namespace marplune::desktop {

class ChannelHub::HubChannel final : public Channel {
 public:
  HubChannel(std::shared_ptr<ChannelHub> hub, std::uint64_t id, std::uint64_t generation)
      : hub_(std::move(hub)), id_(id), generation_(generation) {
    ++hub_->live_channels_;
  }
  ~HubChannel() override {
    --hub_->live_channels_;
    hub_->sender_gone(id_, generation_);
  }

  Result<void> send(std::span<const std::uint8_t> chunk) override {
    return hub_->send(id_, generation_, next_index_, chunk);
  }
  void wait_for_receiver() override { hub_->wait_for_receiver(id_, generation_, released_); }
  void release() override { hub_->release(released_); }
  void acknowledge(std::size_t bytes) override { hub_->acknowledge(id_, bytes); }
  void close() override { hub_->close(id_); }
  bool receive_queries_only(bool queries_only) override { return hub_->receive_queries_only(id_, queries_only); }

 private:
  std::shared_ptr<ChannelHub> hub_;
  const std::uint64_t id_;
  const std::uint64_t generation_;
  std::uint64_t next_index_ = 0;  // guarded by the hub's mutex
  bool released_ = false;         // guarded by the hub's mutex
};

std::shared_ptr<ChannelHub> ChannelHub::create(PageScripts& page, std::size_t max_pending_bytes,
                                               FlowWindow paced_window) {
  return std::shared_ptr<ChannelHub>(new ChannelHub(page, max_pending_bytes, paced_window));
}

ChannelPtr ChannelHub::open(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  ++senders_[id];
  return std::make_shared<HubChannel>(shared_from_this(), id, generation_);
}

void ChannelHub::sender_gone(std::uint64_t channel, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation != generation_) return;
  const auto found = senders_.find(channel);
  if (found == senders_.end() || --found->second > 0) return;
  senders_.erase(found);
  // Nothing can send on a closed id any more. An id the page asked requests only of is kept: the
  // page asks before it attaches the channel, while the command's own sender is the only one.
  closed_.erase(channel);
}

void ChannelHub::clear_queue_locked() {
  for (const auto& [channel, queue] : queues_) {
    for (const Message& message : queue) pending_bytes_ -= message.bytes.size();
  }
  queues_.clear();
  turns_.clear();
}

void ChannelHub::drop_queue_locked(std::uint64_t channel) {
  const auto queue = queues_.find(channel);
  if (queue == queues_.end()) return;
  for (const Message& message : queue->second) pending_bytes_ -= message.bytes.size();
  queues_.erase(queue);
  std::erase(turns_, channel);
  room_.notify_all();
}

void ChannelHub::page_loaded() {
  std::lock_guard lock(mutex_);
  ++generation_;
  clear_queue_locked();
  // The old document may never say it took its batches: they no longer count, and their late word
  // is ignored.
  pending_bytes_ -= in_flight_bytes_;
  in_flight_bytes_ = 0;
  batches_in_flight_ = 0;
  flows_.clear();
  queries_only_.clear();
  closed_.clear();
  senders_.clear();
  room_.notify_all();
  caught_up_.notify_all();
}

void ChannelHub::page_gone() {
  std::lock_guard lock(mutex_);
  page_ = nullptr;
  clear_queue_locked();
  flows_.clear();
  room_.notify_all();
  caught_up_.notify_all();
}

void ChannelHub::acknowledge(std::uint64_t id, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  if (!page_) return;
  // Only the opening report of nothing starts pacing: a report of bytes for a channel this page
  // does not pace was sent by the page before it reloaded, and its ids now name other channels.
  if (bytes == 0) {
    flows_.try_emplace(id, paced_window_);
    return;
  }
  const auto found = flows_.find(id);
  if (found == flows_.end()) return;
  found->second.acknowledged(bytes);
  caught_up_.notify_all();
  schedule_flush_locked();  // a widget about to run dry takes what is queued for it
}

void ChannelHub::close(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  if (!page_) return;
  flows_.erase(id);
  queries_only_.erase(id);
  closed_.insert(id);
  drop_queue_locked(id);
  caught_up_.notify_all();
}

bool ChannelHub::receive_queries_only(std::uint64_t id, bool queries_only) {
  std::lock_guard lock(mutex_);
  if (!page_ || closed_.contains(id)) return false;
  if (queries_only) {
    if (queries_only_.contains(id)) return false;
    const bool paced = flows_.erase(id) > 0;
    queries_only_.emplace(id, QueriesOnly{.filter = {}, .skipped = false, .was_paced = paced});
    caught_up_.notify_all();
    return false;
  }
  // A channel that was not receiving requests only, or is no longer known, may have missed anything.
  const auto found = queries_only_.find(id);
  if (found == queries_only_.end()) return true;
  const bool skipped = found->second.skipped;
  if (found->second.was_paced) flows_.try_emplace(id, paced_window_);
  queries_only_.erase(found);
  return skipped;
}

std::optional<ChannelHub::FlowState> ChannelHub::flow_state(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto found = flows_.find(id);
  if (found == flows_.end()) return std::nullopt;
  return FlowState{found->second.unacknowledged(), found->second.peak()};
}

void ChannelHub::wait_for_receiver(std::uint64_t channel, std::uint64_t generation, const bool& released) {
  std::unique_lock lock(mutex_);
  caught_up_.wait(lock, [&] {
    if (!page_ || generation != generation_ || released) return true;
    const auto found = flows_.find(channel);
    return found == flows_.end() || !found->second.paused();
  });
}

void ChannelHub::release(bool& released) {
  std::lock_guard lock(mutex_);
  released = true;
  caught_up_.notify_all();
}

Result<void> ChannelHub::send(std::uint64_t channel, std::uint64_t generation, std::uint64_t& next_index,
                              std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  const auto closed = [&] { return generation == generation_ && closed_.contains(channel); };
  if (closed()) return fail(AppError::pty("the pane of this channel closed"));
  std::vector<std::uint8_t> queries;
  if (const auto only = queries_only_.find(channel);
      page_ && generation == generation_ && only != queries_only_.end()) {
    if (only->second.filter.take(bytes, queries)) only->second.skipped = true;
    if (queries.empty()) return {};
    bytes = queries;
  }
  // A chunk larger than the whole bound still goes once the queue is empty.
  room_.wait(lock, [&] {
    return !page_ || generation != generation_ || pending_bytes_ == 0 || pending_bytes_ + bytes.size() <= max_pending_;
  });
  if (!page_) return fail(AppError::pty("the page of this channel is gone"));
  if (closed()) return fail(AppError::pty("the pane of this channel closed"));
  if (generation != generation_) return {};
  auto& queue = queues_[channel];
  if (queue.empty()) turns_.push_back(channel);
  // Queued messages are not yet in the page's hands, so the newest one can still grow.
  if (!queue.empty() && queue.back().bytes.size() + bytes.size() <= kMaxMessageBytes) {
    queue.back().bytes.insert(queue.back().bytes.end(), bytes.begin(), bytes.end());
  } else {
    queue.push_back(
        {.channel = channel, .index = next_index++, .bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  }
  pending_bytes_ += bytes.size();
  if (const auto flow = flows_.find(channel); flow != flows_.end()) flow->second.sent(bytes.size());
  schedule_flush_locked();
  return {};
}

std::size_t ChannelHub::queued_bytes_locked(std::uint64_t channel) const {
  std::size_t queued = 0;
  for (const Message& message : queues_.at(channel)) queued += message.bytes.size();
  return queued;
}

bool ChannelHub::ready_locked(std::uint64_t channel) const {
  const auto flow = flows_.find(channel);
  if (flow == flows_.end() || flow->second.portion_batches_due() > 0) return true;
  const std::size_t queued = queued_bytes_locked(channel);
  const std::size_t unacknowledged = flow->second.unacknowledged();
  const std::size_t in_page = unacknowledged > queued ? unacknowledged - queued : 0;
  return queued >= kFrameBytes || in_page < kFrameBytes / 2;
}

void ChannelHub::schedule_flush_locked() {
  if (flush_scheduled_ || batches_in_flight_ >= kMaxBatchesInFlight || !page_) return;
  if (std::ranges::none_of(turns_, [&](std::uint64_t channel) { return ready_locked(channel); })) return;
  flush_scheduled_ = true;
  page_->post([weak = weak_from_this()] {
    if (auto hub = weak.lock()) hub->flush();
  });
}

void ChannelHub::flush() {
  std::vector<Message> batch;
  std::size_t batch_bytes = 0;
  PageScripts* page = nullptr;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    flush_scheduled_ = false;
    page = page_;
    if (!page) return;
    // One message of each ready channel in turn; a channel with more goes to the back of the
    // line. Readiness is settled first: a portion once begun goes whole, in as many batches as it
    // takes.
    std::unordered_set<std::uint64_t> ready;
    for (const std::uint64_t channel : turns_) {
      if (ready_locked(channel)) ready.insert(channel);
    }
    std::unordered_set<std::uint64_t> in_batch;
    std::size_t passed = 0;  // channels looked at in a row that were not ready
    while (!turns_.empty() && passed < turns_.size()) {
      const std::uint64_t channel = turns_.front();
      if (!ready.contains(channel)) {
        turns_.pop_front();
        turns_.push_back(channel);
        ++passed;
        continue;
      }
      passed = 0;
      auto queue = queues_.find(channel);
      const std::size_t size = queue->second.front().bytes.size();
      if (!batch.empty() && batch_bytes + size > kMaxBatchBytes) break;
      // A portion is as many full batches as its channel has queued when it begins: each of them
      // finds a full batch's worth queued, and the rest waits for the next portion.
      if (const auto flow = flows_.find(channel); flow != flows_.end() && in_batch.insert(channel).second) {
        if (flow->second.portion_batches_due() == 0) {
          flow->second.begin_portion(queued_bytes_locked(channel) / kMaxBatchBytes);
        }
        flow->second.batch_handed_over();
      }
      batch_bytes += size;
      batch.push_back(std::move(queue->second.front()));
      queue->second.pop_front();
      turns_.pop_front();
      if (queue->second.empty()) queues_.erase(queue);
      else turns_.push_back(channel);
    }
    if (batch.empty()) return;
    ++batches_in_flight_;
    in_flight_bytes_ += batch_bytes;
    generation = generation_;
    schedule_flush_locked();  // the next batch is built while the page parses this one
  }
  page->deliver_channels(batch_json(batch), [weak = weak_from_this(), batch_bytes, generation] {
    auto hub = weak.lock();
    if (!hub) return;
    std::lock_guard lock(hub->mutex_);
    if (generation != hub->generation_) return;  // the reload took it off already
    --hub->batches_in_flight_;
    hub->in_flight_bytes_ -= batch_bytes;
    hub->pending_bytes_ -= batch_bytes;
    hub->room_.notify_all();
    hub->schedule_flush_locked();
  });
}

std::string ChannelHub::batch_json(const std::vector<Message>& batch) {
  std::string json = "[";
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const Message& message = batch[i];
    if (i) json += ',';
    json += '[' + std::to_string(message.channel) + ',' + std::to_string(message.index) + ",\"";
    append_base64(json, message.bytes);
    json += "\"]";
  }
  json += ']';
  return json;
}

}  // namespace marplune::desktop
