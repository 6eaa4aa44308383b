/*
 * Callers queue jobs in a deque that one lazily started thread drains, with the mutex guarding the
 * deque, the stop flag and the thread's start.
 */
#include "common/serial_worker.hpp"

#include "common/named_thread.hpp"

namespace marplune {

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool SerialWorker::run(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  if (!thread_.joinable()) {
    auto started = start_named_thread(name_, [this] { work(); });
    if (!started) return false;
    thread_ = std::move(*started);
  }
  jobs_.push_back(std::move(job));
  wake_.notify_one();
  return true;
}

void SerialWorker::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked while the job runs, so run() can queue more meanwhile, even from inside the job,
    // without waiting for it to end.
    lock.unlock();
    try {
      job();
    } catch (...) {
      // a job's failure is its own to report; the worker goes on
    }
    lock.lock();
  }
}

}  // namespace marplune
