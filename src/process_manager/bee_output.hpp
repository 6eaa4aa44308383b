// One bee's output as the registry and its reader thread share it: the ring of newest bytes and
// the channel slot behind one lock. The reader appends and picks the channel under it, then sends
// outside it (a send may wait for the page), and attaching copies and swaps under it, so no chunk
// is lost or doubled when a pane attaches. A widget that paces its channel holds the reader back
// between chunks, never while the lock is held.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/channel.hpp"
#include "process_manager/output_buffer.hpp"

namespace marplune::process_manager {

class BeeOutput {
 public:
  explicit BeeOutput(ChannelPtr channel, std::size_t capacity = kOutputBufferCapacity)
      : buffer_(capacity), channel_(std::move(channel)) {}

  // Before the first chunk: the buffer begins with an earlier run's output and the separator, and
  // the channel receives the separator.
  void follow(std::string_view earlier, std::string_view separator);
  // Buffers the chunk and forwards it to the attached channel, then waits while that channel's
  // receiver is too far behind. A channel whose send fails is dropped; buffering goes on, so the
  // bee never stalls on a vanished pane.
  void deliver(std::span<const std::uint8_t> chunk);
  // The whole buffer; every later chunk goes to `channel`. The previous channel no longer holds
  // the reader back and gets nothing more, but for a chunk already on its way to it, which the
  // returned buffer holds as well.
  std::string attach(ChannelPtr channel);
  // The bee is going away: its reader no longer waits for the attached channel's receiver.
  void stop_pacing();
  // The newest `count` bytes, or everything without a count.
  std::string read(std::optional<std::size_t> count) const;

 private:
  mutable std::mutex mutex_;
  OutputBuffer buffer_;
  ChannelPtr channel_;
};

}  // namespace marplune::process_manager
