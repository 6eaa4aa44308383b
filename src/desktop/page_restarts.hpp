// When the window loads its page again after the page's web process ended. An engine's page
// process can end on its own (out of memory, a renderer or driver fault), and the bees outlive it,
// so the page comes back; a page that keeps ending at once is not loaded for ever, the window shows
// why instead. Pure counting over the times given: no clock, no GTK.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace marplune::desktop {

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  // Enough for a page that a faulty driver or a memory limit ends now and then; a page that ends
  // this often within the span below ends because of something a new load does not change.
  static constexpr std::size_t kMaxRestartsInSpan = 5;
  static constexpr Clock::duration kSpan = std::chrono::minutes(1);

  // Records that the page ended at `now`; true when it may be loaded again.
  bool page_ended(Clock::time_point now) {
    while (!ends_.empty() && now - ends_.front() >= kSpan) ends_.pop_front();
    ends_.push_back(now);
    return ends_.size() <= kMaxRestartsInSpan;
  }
  // The user asked for the page again: the count starts over.
  void reset() { ends_.clear(); }

 private:
  std::deque<Clock::time_point> ends_;  // the ends within the span, oldest first
};

}  // namespace marplune::desktop
