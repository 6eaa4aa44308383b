#include "platform/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "common/named_thread.hpp"
#include "common/unique_fd.hpp"
#include "platform/own_children.hpp"
#include "platform/program_environment.hpp"

namespace marplune::platform {
namespace {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

std::expected<Pipe, std::string> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(describe_os_error({errno, std::generic_category()}));
  return Pipe{.read_end = UniqueFd(ends[0]), .write_end = UniqueFd(ends[1])};
}

// Owns the attributes and file actions of one posix_spawn call.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The child's environment as "NAME=value" strings plus the pointer array execve wants. A child
// that inherits the program's own gets it as program_environment() reports it, without the
// variables meant for the web engine alone.
class EnvironmentBlock {
 public:
  explicit EnvironmentBlock(const std::optional<std::map<std::string, std::string>>& environment)
      : entries_(environment_entries(environment ? *environment : program_environment())) {
    for (auto& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

// Fills the common part: /dev/null as stdin, working folder, session or process group, and a
// default signal disposition and mask so the child does not inherit ours.
void prepare(SpawnSetup& setup, const RunOptions& options, bool own_group) {
  posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (options.working_dir) posix_spawn_file_actions_addchdir_np(setup.actions(), options.working_dir->c_str());
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  else if (own_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(setup.attributes(), 0);
  }
  posix_spawnattr_setflags(setup.attributes(), flags);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(setup.attributes(), &empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(setup.attributes(), &defaults);
}

std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv, SpawnSetup& setup,
                                        const RunOptions& options) {
  if (argv.empty()) return std::unexpected(std::string("no program given"));
  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  EnvironmentBlock environment(options.environment);
  // Last of the file actions: descriptors the program itself inherited without close-on-exec must
  // not reach the child either.
  posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);
  pid_t pid = 0;
  OwnChildStart starting;
  const int error =
      ::posix_spawnp(&pid, arguments[0], setup.actions(), setup.attributes(), arguments.data(), environment.get());
  starting.record(error == 0 ? pid : 0);
  if (error != 0) return std::unexpected(describe_os_error({error, std::generic_category()}));
  return pid;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  forget_own_child(pid);
  return exit_code_of(status);
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Milliseconds for poll until the deadline (-1: none); nullopt once it has passed.
std::optional<int> poll_timeout(const Deadline& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::nullopt;
  return static_cast<int>(left.count());
}

// Reads both pipes until both are closed, so a child that fills its stderr never blocks. Returns
// false when the deadline passed first.
bool drain(UniqueFd& out, UniqueFd& err, std::string& out_text, std::string& err_text, const Deadline& deadline) {
  std::array<char, 65536> buffer;
  while (out.get() >= 0 || err.get() >= 0) {
    std::array<pollfd, 2> fds{pollfd{.fd = out.get(), .events = POLLIN, .revents = 0},
                              pollfd{.fd = err.get(), .events = POLLIN, .revents = 0}};
    const auto timeout = poll_timeout(deadline);
    if (!timeout) return false;
    const int ready = ::poll(fds.data(), fds.size(), *timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      UniqueFd& fd = i == 0 ? out : err;
      std::string& text = i == 0 ? out_text : err_text;
      const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
      if (got > 0) text.append(buffer.data(), static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR) fd.reset();
    }
  }
  return true;
}

// Waits until the child behind `exit_event` has exited (without reaping it). Returns false when
// the deadline passed first: a child may close its output and still go on running.
bool await_exit(const UniqueFd& exit_event, const Deadline& deadline) {
  while (true) {
    const auto timeout = poll_timeout(deadline);
    if (!timeout) return false;
    pollfd watched{.fd = exit_event.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, *timeout);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the wait that follows still reaps it
  }
}

std::expected<UniqueFd, std::string> make_memory_file(const char* name) {
  UniqueFd file(::memfd_create(name, MFD_CLOEXEC));
  if (!file) return std::unexpected(describe_os_error({errno, std::generic_category()}));
  return file;
}

// Everything written to `file` so far, read from its start.
std::string memory_file_text(const UniqueFd& file) {
  std::string text;
  if (::lseek(file.get(), 0, SEEK_SET) != 0) return text;
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got > 0) text.append(buffer.data(), static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR) return text;
  }
}

std::expected<RunOutput, std::string> run_capture_in_memory_files(const std::vector<std::string>& argv,
                                                                  const RunOptions& options) {
  if (options.time_limit) return std::unexpected(std::string("a run that may outlive the program has no time limit"));
  auto out_file = make_memory_file("run-stdout");
  if (!out_file) return std::unexpected(out_file.error());
  auto err_file = make_memory_file("run-stderr");
  if (!err_file) return std::unexpected(err_file.error());
  SpawnSetup setup;
  prepare(setup, options, false);
  posix_spawn_file_actions_adddup2(setup.actions(), out_file->get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(setup.actions(), err_file->get(), STDERR_FILENO);
  auto pid = spawn(argv, setup, options);
  if (!pid) return std::unexpected(pid.error());
  RunOutput output;
  output.exit_code = wait_for(*pid);
  output.stdout_text = memory_file_text(*out_file);
  output.stderr_text = memory_file_text(*err_file);
  return output;
}

}  // namespace

std::expected<RunOutput, std::string> run_capture(const std::vector<std::string>& argv, const RunOptions& options) {
  if (options.may_outlive_program) return run_capture_in_memory_files(argv, options);
  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());

  SpawnSetup setup;
  const bool limited = options.time_limit.has_value();
  prepare(setup, options, limited);
  posix_spawn_file_actions_adddup2(setup.actions(), out_pipe->write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(setup.actions(), err_pipe->write_end.get(), STDERR_FILENO);
  auto pid = spawn(argv, setup, options);
  if (!pid) return std::unexpected(pid.error());
  out_pipe->write_end.reset();
  err_pipe->write_end.reset();

  RunOutput output;
  Deadline deadline;
  UniqueFd exit_event;
  if (limited) {
    deadline = std::chrono::steady_clock::now() + *options.time_limit;
    // Through syscall(): this glibc's <sys/pidfd.h> declares pidfd_open without C linkage. The
    // descriptor is close-on-exec by definition.
    exit_event = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
    if (!exit_event) {
      const std::string reason = describe_os_error({errno, std::generic_category()});
      ::kill(-*pid, SIGKILL);
      wait_for(*pid);
      return std::unexpected("cannot watch the program's exit: " + reason);
    }
  }
  // The limit covers the whole run: reading the output and then waiting for the exit.
  const bool finished =
      drain(out_pipe->read_end, err_pipe->read_end, output.stdout_text, output.stderr_text, deadline) &&
      (!limited || await_exit(exit_event, deadline));
  if (!finished) {
    // The child leads its own group (or session), so its helpers go with it.
    ::kill(-*pid, SIGKILL);
    output.timed_out = true;
  }
  output.exit_code = wait_for(*pid);
  return output;
}

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv, const RunOptions& options) {
  SpawnSetup setup;
  RunOptions detached = options;
  detached.new_session = true;
  prepare(setup, detached, false);
  posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto pid = spawn(argv, setup, detached);
  if (!pid) return std::unexpected(pid.error());
  // The reaper ends by itself when the program exits; it waits for this one child only.
  // Should no thread be available, the launch still worked; the child is then left to linger as a
  // zombie once it exits, which is the lesser harm than failing a program that is already running.
  auto reaper = start_named_thread("reap-" + std::to_string(*pid), [child = *pid] { wait_for(child); });
  if (reaper) reaper->detach();
  return {};
}

}  // namespace marplune::platform
