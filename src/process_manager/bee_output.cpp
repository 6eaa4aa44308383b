#include "process_manager/bee_output.hpp"

#include <utility>

namespace marplune::process_manager {

void BeeOutput::deliver(std::span<const std::uint8_t> chunk) {
  ChannelPtr dropped;  // released after the lock
  std::lock_guard lock(mutex_);
  buffer_.append(chunk);
  if (channel_ && !channel_->send(chunk)) dropped = std::move(channel_);
}

std::string BeeOutput::attach(ChannelPtr channel) {
  ChannelPtr previous;  // released after the lock
  std::lock_guard lock(mutex_);
  previous = std::exchange(channel_, std::move(channel));
  return buffer_.all();
}

std::string BeeOutput::read(std::optional<std::size_t> count) const {
  std::lock_guard lock(mutex_);
  return count ? buffer_.newest(*count) : buffer_.all();
}

}  // namespace marplune::process_manager
