// One owned thread that runs queued jobs in order, for work that must not block the main loop: the
// command dispatcher's lanes, the updater's network transfers. The destructor lets the running job
// finish, drops the rest and joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace marplune {

class SerialWorker {
 public:
  explicit SerialWorker(std::string name) : name_(std::move(name)) {}
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  ~SerialWorker();

  // Starts the thread on first use; false when it cannot be started (the job is dropped).
  bool run(std::function<void()> job);

 private:
  void work();

  const std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace marplune
