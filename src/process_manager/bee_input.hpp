// A bee's input: what the page and the queen write waits here, bounded, while the bee's own writer
// thread "pty-write-<id>" puts it into the terminal as fast as the bee reads. So a write returns
// once it is queued, and a bee that stops reading stalls only its own input. Bytes leave in the
// order they came; nothing here translates, splits or retries them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/app_error.hpp"
#include "platform/pty.hpp"

namespace marplune::process_manager {

// Room for many writes waiting together: a bee that never reads holds at most this much of ours,
// but for one larger write taken into an empty queue.
inline constexpr std::size_t kInputQueueCapacity = std::size_t{1} << 20;
// The largest single write: a paste larger than the queue (a whole file, a long log) still goes in
// one piece once the queue is empty. Bounded so a caller cannot make a bee that never reads hold
// memory without end; 16 MiB is far beyond what anyone pastes into a terminal, and a page write
// of it is still a fraction of a second of Base64 over the bridge.
inline constexpr std::size_t kLargestInputWrite = std::size_t{16} << 20;

class BeeInput {
 public:
  // The error is the system's reason the writer thread could not start.
  static std::expected<std::unique_ptr<BeeInput>, std::string> start(platform::PtyWriter writer,
                                                                     const std::string& bee_id);
  BeeInput(const BeeInput&) = delete;
  BeeInput& operator=(const BeeInput&) = delete;
  // Drops what is still queued and joins the writer. A writer waiting on a terminal that does not
  // read wakes only once that terminal is released, so release the `Pty` first.
  ~BeeInput();

  // Queues all of `bytes` or none of them: "input queue full" when they do not fit beside what
  // waits (a write larger than the queue fits only into an empty one), and a text of its own for a
  // write above kLargestInputWrite, which never fits.
  Result<void> enqueue(std::string_view bytes);
  // Drops what is queued, takes nothing more and sends `byte` past the queue in one attempt that
  // never waits: the interrupt of a bee being killed must not wait behind its own input.
  void close_with(char byte);

 private:
  explicit BeeInput(platform::PtyWriter writer) : writer_(std::move(writer)) {}
  void drain();
  // Under `mutex_`: how much input is still to be written, queued or being written.
  std::size_t unwritten() const { return queued_.size() + in_flight_; }

  platform::PtyWriter writer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string queued_;
  std::size_t in_flight_ = 0;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace marplune::process_manager
