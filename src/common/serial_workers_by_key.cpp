#include "common/serial_workers_by_key.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/named_thread.hpp"

namespace marplune {

// Shared by the owner and every key's thread, so a thread that outlives the owner still has it.
struct SerialWorkersByKey::Queues {
  const std::string thread_name;
  std::mutex mutex;
  // A key is listed exactly while its thread runs; only that thread erases it.
  std::unordered_map<std::string, std::deque<std::function<void()>>> pending;
  bool owner_gone = false;
};

SerialWorkersByKey::SerialWorkersByKey(std::string thread_name)
    : queues_(std::make_shared<Queues>(std::move(thread_name))) {}

SerialWorkersByKey::~SerialWorkersByKey() {
  std::unordered_map<std::string, std::deque<std::function<void()>>> dropped;
  {
    std::lock_guard lock(queues_->mutex);
    queues_->owner_gone = true;
    // Each running thread keeps its (now empty) entry and erases it itself when its job is done.
    for (auto& [key, jobs] : queues_->pending) dropped[key] = std::exchange(jobs, {});
  }
}

bool SerialWorkersByKey::run(const std::string& key, std::function<void()> job) {
  std::lock_guard lock(queues_->mutex);
  if (queues_->owner_gone) return false;
  auto [entry, first] = queues_->pending.try_emplace(key);
  entry->second.push_back(std::move(job));
  if (!first) return true;
  auto started = start_named_thread(queues_->thread_name, [queues = queues_, key] { drain(queues, key); });
  if (!started) {
    queues_->pending.erase(entry);
    return false;
  }
  started->detach();
  return true;
}

void SerialWorkersByKey::drain(const std::shared_ptr<Queues>& queues, const std::string& key) {
  std::unique_lock lock(queues->mutex);
  for (;;) {
    const auto entry = queues->pending.find(key);
    if (entry->second.empty()) {
      queues->pending.erase(entry);
      return;
    }
    auto job = std::move(entry->second.front());
    entry->second.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // a job's failure is its own to report; the key's later jobs still run
    }
    job = nullptr;  // what the job holds is let go outside the lock
    lock.lock();
  }
}

}  // namespace marplune
