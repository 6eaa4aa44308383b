/*
 * Takes input for a bee's terminal without making the caller wait for the terminal. enqueue
 * appends under mutex_, and one thread in drain swaps the queue out and writes it with the lock
 * released. Setting closed_ discards what is queued and makes that thread end.
 */
#include "process_manager/bee_input.hpp"

#include <algorithm>
#include <string>

#include "common/named_thread.hpp"

namespace marplune::process_manager {

std::expected<std::unique_ptr<BeeInput>, std::string> BeeInput::start(platform::PtyWriter writer,
                                                                      const std::string& bee_id) {
  std::unique_ptr<BeeInput> input(new BeeInput(std::move(writer)));
  // The raw pointer stays valid because the object is on the heap and its destructor joins the
  // thread.
  auto thread = start_named_thread("pty-write-" + bee_id, [raw = input.get()] { raw->drain(); });
  if (!thread) return std::unexpected(thread.error());
  input->thread_ = std::move(*thread);
  return input;
}

BeeInput::~BeeInput() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queued_.clear();
  }
  wake_.notify_all();
  // The thread may still be inside write_when_ready, so this waits until that call makes progress,
  // fails or sees the Pty released.
  if (thread_.joinable()) thread_.join();
}

Result<void> BeeInput::enqueue(std::string_view bytes) {
  if (bytes.empty()) return {};
  if (bytes.size() > kLargestInputWrite) {
    return fail(AppError::pty("a write of " + std::to_string(bytes.size()) + " bytes is larger than the " +
                              std::to_string(kLargestInputWrite) + " a bee takes at once"));
  }
  {
    std::lock_guard lock(mutex_);
    if (closed_) return {};
    const std::size_t waiting = unwritten();
    // With nothing waiting, the capacity isn't checked. The min stops the unsigned subtraction
    // from wrapping: at capacity 100 with 120 waiting, the room is 0.
    if (waiting > 0 && bytes.size() > kInputQueueCapacity - std::min(waiting, kInputQueueCapacity)) {
      return fail(AppError::pty("input queue full"));
    }
    queued_.append(bytes);
  }
  wake_.notify_one();
  return {};
}

void BeeInput::close_with(char byte) {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queued_.clear();
  }
  wake_.notify_all();
  // Closing comes first so that drain starts no further chunk after its current write; this byte
  // gets one attempt and its result is dropped.
  writer_.try_write(std::string_view(&byte, 1));
}

void BeeInput::drain() {
  std::string writing;
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return closed_ || !queued_.empty(); });
    if (closed_) return;
    // Everything queued goes at once; the swap keeps both buffers' memory for the next rounds.
    writing.swap(queued_);
    queued_.clear();
    in_flight_ = writing.size();
    lock.unlock();
    std::string_view rest = writing;
    while (!rest.empty()) {
      const auto written = writer_.write_when_ready(rest);
      // A terminal that takes nothing more (or fails) gets none of the rest: there is no one to
      // read it.
      if (!written || *written == 0) break;
      rest.remove_prefix(*written);
      std::lock_guard progress(mutex_);
      if (closed_) return;
      // Keeps the count current during a partial write: after 4 of 10 bytes, 6 remain in flight.
      in_flight_ = rest.size();
    }
    lock.lock();
    in_flight_ = 0;
  }
}

}  // namespace marplune::process_manager
