/*
 * Forks a child that runs a save under a small file size limit, so that the write past it raises
 * SIGXFSZ. The signal either kills the child or, through a handler, stops it; the parent learns
 * which from waitpid().
 */
#include "support/mid_save_child.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marplune::testing {
namespace {

// Large enough for the small files a save touches before its temporary file, small enough that
// every save of the tests goes past it.
constexpr rlim_t kFileSizeLimit = 4096;

pid_t fork_save(const std::function<void()>& save, bool stop_instead) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The default action of SIGXFSZ dumps core, so this keeps the dying child from leaving a core
  // file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (stop_instead) {
    struct sigaction stop {};
    stop.sa_handler = [](int) { ::raise(SIGSTOP); };
    ::sigaction(SIGXFSZ, &stop, nullptr);
  }
  const rlimit small{kFileSizeLimit, kFileSizeLimit};
  ::setrlimit(RLIMIT_FSIZE, &small);
  // If the save finishes after all, the child exits here instead of returning into a second copy
  // of the test, and the parent's check of the status fails.
  save();
  ::_exit(0);
}

}  // namespace

void die_mid_save(const std::function<void()>& save) {
  const pid_t pid = fork_save(save, false);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save did not die in the middle";
}

ChildStoppedMidSave::ChildStoppedMidSave(const std::function<void()>& save) : pid_(fork_save(save, true)) {
  EXPECT_GT(pid_, 0);
  int status = 0;
  // Without WUNTRACED, waitpid() would wait for the child's end and not return for a stop.
  EXPECT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
  EXPECT_TRUE(WIFSTOPPED(status)) << "the save did not stop in the middle";
}

ChildStoppedMidSave::~ChildStoppedMidSave() { kill_and_reap(); }

void ChildStoppedMidSave::kill_and_reap() {
  // Makes a second call harmless, and keeps the -1 of a failed fork from kill(), which would take
  // it as every process it may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace marplune::testing
