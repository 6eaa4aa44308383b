// An ordered stream of terminal output to one page object. Each message is one chunk of bytes;
// the page receives it Base64-encoded, in a batch with whatever else was queued for it in the same
// main-loop turn. A send fails once the page is gone.
// A receiver may pace its sender (a terminal widget acknowledging what it has parsed): the sender
// then waits between sends while too much is unacknowledged. Channels nobody paces never wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/app_error.hpp"

namespace marplune {

class Channel {
 public:
  virtual ~Channel() = default;
  // May block while the page falls behind; fails only when the receiving side has gone.
  virtual Result<void> send(std::span<const std::uint8_t> chunk) = 0;
  // Blocks while the receiver has too much of this channel's output unacknowledged; returns at
  // once when nobody paces the channel, its receiver went away, or it was released.
  virtual void wait_for_receiver() {}
  // The sender is done with this channel: a wait on it ends now, and later ones return at once.
  virtual void release() {}

  // The receiver's side, as the page reports it. It has consumed `bytes` more of the output; an
  // acknowledgement of nothing, before the channel is used, makes it paced.
  virtual void acknowledge(std::size_t bytes) { (void)bytes; }
  // The receiver went away: its sender no longer waits for it, and no more output goes to it.
  virtual void close() {}
  // With `queries_only`, only the requests a program waits to have answered (device attributes,
  // colour queries, ...) reach the receiver from now on, unpaced: a pane nobody looks at. Without,
  // all output again, paced as before. Returns whether output went by unseen meanwhile (or may
  // have: a channel that was not receiving requests only).
  virtual bool receive_queries_only(bool queries_only) {
    (void)queries_only;
    return true;
  }
};

using ChannelPtr = std::shared_ptr<Channel>;

}  // namespace marplune
