// The children this program's own code starts and then waits for by number (bee roots, captured
// commands, detached launches). The reaper of adopted processes leaves exactly these alone, so no
// wait of theirs ever finds its child reaped by someone else.
#pragma once

#include <sys/types.h>

#include <functional>
#include <shared_mutex>

namespace marplune::platform {

// Held by a spawner from before its fork until the new pid is recorded: a reaper's pass waits
// for every start in progress, so it never meets a child of ours that is not recorded yet.
class OwnChildStart {
 public:
  OwnChildStart();
  OwnChildStart(const OwnChildStart&) = delete;
  OwnChildStart& operator=(const OwnChildStart&) = delete;
  ~OwnChildStart();

  void record(pid_t pid);

 private:
  std::shared_lock<std::shared_mutex> starting_;
};

// Called right after the owner has reaped `pid`: until then nobody else may.
void forget_own_child(pid_t pid);

// Runs `pass` while no start is in progress, with the question "is this pid one of ours?".
void with_own_children(const std::function<void(const std::function<bool(pid_t)>& is_own)>& pass);

}  // namespace marplune::platform
