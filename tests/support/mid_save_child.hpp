// A real child process that dies, or stops, in the middle of a save: it is forked, limited to
// files of a few KiB, and runs the save, whose write past the limit raises SIGXFSZ. Dying of it
// leaves the save's temporary file half written, as a kill at that moment would; stopping in its
// handler keeps the child alive in the middle of the save, holding what it holds. The save runs in
// a fork of the test, which must run no other thread at that moment.
#pragma once

#include <sys/types.h>

#include <functional>

namespace marplune::testing {

// The save must write more than 4 KiB. Returns once the child has died of the signal.
void die_mid_save(const std::function<void()>& save);

// A child stopped in the middle of the save until the object goes, which kills and reaps it.
class ChildStoppedMidSave {
 public:
  explicit ChildStoppedMidSave(const std::function<void()>& save);
  ChildStoppedMidSave(const ChildStoppedMidSave&) = delete;
  ChildStoppedMidSave& operator=(const ChildStoppedMidSave&) = delete;
  ~ChildStoppedMidSave();

  // Kills the child and waits for it.
  void kill_and_reap();

 private:
  pid_t pid_ = -1;
};

}  // namespace marplune::testing
