// The flow control of one channel whose receiver acknowledges what it has consumed: the bytes
// sent and not yet acknowledged, and whether the sender must wait. A high and a low watermark
// give hysteresis, so a sender paused at the high mark resumes only once the receiver has caught
// up to the low one, instead of waking for every acknowledgement. It also counts the batches still
// due of a portion of output once begun, which spans several. Pure counting: no lock, no wait.
#pragma once

#include <cstddef>

namespace marplune::desktop {

class FlowWindow {
 public:
  // What a terminal widget may have queued and not yet parsed: four frames' portions of the
  // channel hub, so one can be in the page, one being parsed and two queued. Small enough that
  // little waits in the page when the engine's young-generation collection comes: what the
  // widget still holds then is kept as old garbage until the next full collection.
  static constexpr std::size_t kHighWatermark = 1u << 20;
  // Resuming once one portion is parsed keeps the next full portions queued well before the
  // widget is down to its last half portion.
  static constexpr std::size_t kLowWatermark = 768u << 10;

  constexpr FlowWindow(std::size_t high = kHighWatermark, std::size_t low = kLowWatermark) : high_(high), low_(low) {}

  void sent(std::size_t bytes) {
    unacknowledged_ += bytes;
    if (unacknowledged_ > peak_) peak_ = unacknowledged_;
    if (unacknowledged_ > high_) paused_ = true;
  }
  // A receiver that acknowledges more than was sent has fallen out of step; it owes nothing.
  void acknowledged(std::size_t bytes) {
    unacknowledged_ -= bytes < unacknowledged_ ? bytes : unacknowledged_;
    if (unacknowledged_ <= low_) paused_ = false;
  }
  // A portion of `batches` begins; it is due until that many batches have carried some of it.
  void begin_portion(std::size_t batches) { portion_batches_due_ = batches; }
  void batch_handed_over() { portion_batches_due_ -= portion_batches_due_ > 0 ? 1 : 0; }
  std::size_t portion_batches_due() const { return portion_batches_due_; }
  bool paused() const { return paused_; }
  std::size_t unacknowledged() const { return unacknowledged_; }
  // The most that was ever unacknowledged at once.
  std::size_t peak() const { return peak_; }

 private:
  std::size_t high_;
  std::size_t low_;
  std::size_t unacknowledged_ = 0;
  std::size_t peak_ = 0;
  std::size_t portion_batches_due_ = 0;
  bool paused_ = false;
};

}  // namespace marplune::desktop
