// A child process that a test starts through /bin/sh -c and that is killed and reaped when the
// test ends, so no test leaves a process or a zombie behind.
#pragma once

#include <sys/types.h>

#include <string>

namespace marplune::testing {

class ChildProcess {
 public:
  explicit ChildProcess(const std::string& shell_command);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Kills the child and waits for it; afterwards its pid names no process of ours.
  void kill_and_reap();

 private:
  pid_t pid_ = -1;
};

}  // namespace marplune::testing
