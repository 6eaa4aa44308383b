#include "process_manager/bee_output.hpp"

#include <utility>

namespace marplune::process_manager {

namespace {

std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void BeeOutput::follow(std::string_view earlier, std::string_view separator) {
  ChannelPtr sent_to;
  {
    std::lock_guard lock(mutex_);
    buffer_.append(text_bytes(earlier));
    buffer_.append(text_bytes(separator));
    sent_to = channel_;
  }
  if (sent_to && !sent_to->send(text_bytes(separator))) {
    ChannelPtr dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    if (channel_ == sent_to) dropped = std::exchange(channel_, nullptr);
  }
}

void BeeOutput::deliver(std::span<const std::uint8_t> chunk) {
  ChannelPtr sent_to;
  {
    std::lock_guard lock(mutex_);
    buffer_.append(chunk);
    sent_to = channel_;
  }
  if (!sent_to) return;
  // The send may wait for room in the page's queue, which only the main loop makes; the main loop
  // may itself be waiting for the registry, whose holder may need this lock to drop the bee. So
  // the send runs outside the lock. Only this reader thread appends and sends, so chunks still go
  // out in order; an attach in between already replays this chunk from the buffer and the new
  // channel gets only the chunks appended after it.
  if (!sent_to->send(chunk)) {
    ChannelPtr dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    if (channel_ == sent_to) dropped = std::exchange(channel_, nullptr);
    return;
  }
  // While the widget catches up, reading the buffer and attaching go on.
  sent_to->wait_for_receiver();
}
std::string BeeOutput::attach(ChannelPtr channel) {
  ChannelPtr previous;  // released after the lock
  std::string buffered;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(channel_, std::move(channel));
    buffered = buffer_.all();
  }
  if (previous) previous->release();
  return buffered;
}

void BeeOutput::stop_pacing() {
  ChannelPtr channel;
  {
    std::lock_guard lock(mutex_);
    channel = channel_;
  }
  if (channel) channel->release();
}

std::string BeeOutput::read(std::optional<std::size_t> count) const {
  std::lock_guard lock(mutex_);
  return count ? buffer_.newest(*count) : buffer_.all();
}

}  // namespace marplune::process_manager
