/*
 * Runs a shell command as a child process and ends it with SIGKILL and a wait, on request or at
 * the latest in the destructor.
 */
#include "support/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace marplune::testing {

ChildProcess::ChildProcess(const std::string& shell_command) {
  const char* argv[] = {"sh", "-c", shell_command.c_str(), nullptr};
  if (::posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    throw std::runtime_error("posix_spawn failed");
  }
}

ChildProcess::~ChildProcess() { kill_and_reap(); }

void ChildProcess::kill_and_reap() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Makes a second call, such as the destructor's, return early; the system may have given the old
  // pid to another process.
  pid_ = -1;
}

}  // namespace marplune::testing
