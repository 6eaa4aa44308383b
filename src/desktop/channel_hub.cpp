#include "desktop/channel_hub.hpp"

#include <sodium.h>

namespace marplune::desktop {

class ChannelHub::HubChannel final : public Channel {
 public:
  HubChannel(std::shared_ptr<ChannelHub> hub, std::uint64_t id, std::uint64_t generation)
      : hub_(std::move(hub)), id_(id), generation_(generation) {
    ++hub_->live_channels_;
  }
  ~HubChannel() override { --hub_->live_channels_; }

  Result<void> send(std::span<const std::uint8_t> chunk) override {
    return hub_->send(id_, generation_, next_index_, chunk);
  }

 private:
  std::shared_ptr<ChannelHub> hub_;
  const std::uint64_t id_;
  const std::uint64_t generation_;
  std::uint64_t next_index_ = 0;  // guarded by the hub's mutex
};

std::shared_ptr<ChannelHub> ChannelHub::create(PageScripts& page, std::size_t max_pending_bytes) {
  return std::shared_ptr<ChannelHub>(new ChannelHub(page, max_pending_bytes));
}

ChannelPtr ChannelHub::open(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  return std::make_shared<HubChannel>(shared_from_this(), id, generation_);
}

void ChannelHub::page_loaded() {
  std::lock_guard lock(mutex_);
  ++generation_;
  for (const Message& message : queue_) pending_bytes_ -= message.bytes.size();
  queue_.clear();
  room_.notify_all();
}

void ChannelHub::page_gone() {
  std::lock_guard lock(mutex_);
  page_ = nullptr;
  queue_.clear();
  room_.notify_all();
}

Result<void> ChannelHub::send(std::uint64_t channel, std::uint64_t generation, std::uint64_t& next_index,
                              std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  // A chunk larger than the whole bound still goes once the queue is empty.
  room_.wait(lock, [&] {
    return !page_ || generation != generation_ || pending_bytes_ == 0 || pending_bytes_ + bytes.size() <= max_pending_;
  });
  if (!page_) return fail(AppError::pty("the page of this channel is gone"));
  if (generation != generation_) return {};
  queue_.push_back({channel, next_index++, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
  pending_bytes_ += bytes.size();
  schedule_flush_locked();
  return {};
}

void ChannelHub::schedule_flush_locked() {
  if (flush_scheduled_ || batches_in_flight_ >= kMaxBatchesInFlight || queue_.empty() || !page_) return;
  flush_scheduled_ = true;
  page_->post([weak = weak_from_this()] {
    if (auto hub = weak.lock()) hub->flush();
  });
}

void ChannelHub::flush() {
  std::vector<Message> batch;
  std::size_t batch_bytes = 0;
  PageScripts* page = nullptr;
  {
    std::lock_guard lock(mutex_);
    flush_scheduled_ = false;
    page = page_;
    if (!page) return;
    while (!queue_.empty() && (batch.empty() || batch_bytes + queue_.front().bytes.size() <= kMaxBatchBytes)) {
      batch_bytes += queue_.front().bytes.size();
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    if (batch.empty()) return;
    ++batches_in_flight_;
    schedule_flush_locked();  // the next batch is built while the page parses this one
  }
  page->evaluate(batch_script(batch), [weak = weak_from_this(), batch_bytes] {
    auto hub = weak.lock();
    if (!hub) return;
    std::lock_guard lock(hub->mutex_);
    --hub->batches_in_flight_;
    // A reload in between took only the queued bytes off; the in-flight ones come off here.
    hub->pending_bytes_ -= batch_bytes;
    hub->room_.notify_all();
    hub->schedule_flush_locked();
  });
}

std::string ChannelHub::batch_script(const std::vector<Message>& batch) {
  std::string script = "window.__MARPLUNE__&&window.__MARPLUNE__.channel([";
  std::string base64;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const Message& message = batch[i];
    base64.resize(sodium_base64_ENCODED_LEN(message.bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(base64.data(), base64.size(), message.bytes.data(), message.bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    if (i) script += ',';
    script += '[' + std::to_string(message.channel) + ',' + std::to_string(message.index) + ",\"";
    script.append(base64.c_str());
    script += "\"]";
  }
  script += "])";
  return script;
}

}  // namespace marplune::desktop
