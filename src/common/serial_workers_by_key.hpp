// Job queues by key, each run in order, for work that must keep its order per key and never wait
// for another key's: the git commands of one repository. A key's thread starts with its first job
// and ends once its queue is empty, so no thread waits idle. The owner never joins them: going
// away, it drops the queued jobs, and a job that is running finishes on its own thread, which then
// ends (a checkout left to finish while the program quits). A job holds whatever it uses.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace marplune {

class SerialWorkersByKey {
 public:
  explicit SerialWorkersByKey(std::string thread_name);
  SerialWorkersByKey(const SerialWorkersByKey&) = delete;
  SerialWorkersByKey& operator=(const SerialWorkersByKey&) = delete;
  // Drops the queued jobs and returns without waiting for the running ones.
  ~SerialWorkersByKey();

  // Queues `job` behind the other jobs of `key`; false when the key's thread cannot be started
  // (the job is dropped).
  bool run(const std::string& key, std::function<void()> job);

 private:
  struct Queues;
  // A key's thread: runs its jobs until its queue is empty, then ends.
  static void drain(const std::shared_ptr<Queues>& queues, const std::string& key);

  std::shared_ptr<Queues> queues_;
};

}  // namespace marplune
