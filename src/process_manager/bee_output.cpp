#include "process_manager/bee_output.hpp"

#include <utility>

namespace marplune::process_manager {

void BeeOutput::deliver(std::span<const std::uint8_t> chunk) {
  ChannelPtr dropped;  // released after the lock
  ChannelPtr sent_to;
  {
    std::lock_guard lock(mutex_);
    buffer_.append(chunk);
    if (channel_ && !channel_->send(chunk)) dropped = std::move(channel_);
    sent_to = channel_;
  }
  // Outside the lock: while the widget catches up, reading the buffer and attaching go on.
  if (sent_to) sent_to->wait_for_receiver();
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
