#include "platform/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>

#include "common/unique_fd.hpp"
#include "platform/own_children.hpp"
#include "platform/process_tree.hpp"

namespace marplune::platform {
namespace {

// Where a program is looked for when the child's environment names no PATH.
constexpr std::string_view kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

AppError last_os_error(std::string_view what) {
  return AppError::pty(std::string(what) + ": " + describe_os_error(std::error_code(errno, std::system_category())));
}

// Moves a descriptor to 3 or above so that placing the terminal on 0, 1 and 2 cannot clobber it.
Result<UniqueFd> above_standard_streams(UniqueFd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return fail(last_os_error("Failed to move descriptor"));
  return UniqueFd(moved);
}

Result<void> set_window_size(int fd, PtySize size) {
  winsize window{};
  window.ws_row = size.rows;
  window.ws_col = size.columns;
  if (::ioctl(fd, TIOCSWINSZ, &window) != 0) return fail(last_os_error("Failed to resize the terminal"));
  return {};
}

std::vector<std::string> program_candidates(const PtyCommand& command) {
  const std::string& program = command.argv.front();
  if (program.find('/') != std::string::npos) return {program};
  std::string_view search = kDefaultSearchPath;
  for (const auto& [name, value] : command.environment) {
    if (name == "PATH") search = value;
  }
  std::vector<std::string> candidates;
  while (true) {
    const auto colon = search.find(':');
    const std::string_view folder = search.substr(0, colon);
    candidates.push_back((folder.empty() ? std::string(".") : std::string(folder)) + "/" + program);
    if (colon == std::string_view::npos) break;
    search.remove_prefix(colon + 1);
  }
  return candidates;
}

// What the child reports over the status pipe when it cannot become the program.
struct StartFailure {
  enum Stage : int { Group, Terminal, WorkingFolder, Program } stage;
  int error;
};

[[noreturn]] void report_and_exit(int status_fd, StartFailure::Stage stage, int error) {
  const StartFailure failure{.stage = stage, .error = error};
  [[maybe_unused]] const auto ignored = ::write(status_fd, &failure, sizeof failure);
  ::_exit(127);
}

// What the child needs, all of it built before the child exists: the child may not allocate.
struct ChildStart {
  // The bee's group folder, or -1 where the bee gets no group.
  int cgroup_fd;
  int terminal_fd;
  int status_fd;
  const char* working_dir;  // null: stay in this program's folder
  const std::vector<const char*>* candidates;
  char* const* argv;
  char* const* envp;
};

// Runs in the child, which shares this program's memory until it execs: only async-signal-safe
// calls from here on, on data prepared before. Signals arrive blocked (see `start_child`), so no
// handler of ours can run in the child before the defaults are back.
[[noreturn]] void become_program(const ChildStart& start) {
  const int terminal_fd = start.terminal_fd;
  const int status_fd = start.status_fd;
  const char* working_dir = start.working_dir;
  // Into the bee's group before anything else: nothing the bee starts can exist outside it, even
  // for an instant.
  if (start.cgroup_fd >= 0) {
    const int procs = ::openat(start.cgroup_fd, "cgroup.procs", O_WRONLY | O_CLOEXEC);
    if (procs < 0 || ::write(procs, "0", 1) != 1) report_and_exit(status_fd, StartFailure::Group, errno);
    ::close(procs);
  }
  // The program ignores SIGPIPE and may catch others; the bee starts with default handling.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::sigaction(signal_number, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (::setsid() < 0 || ::ioctl(terminal_fd, TIOCSCTTY, 0) != 0)
    report_and_exit(status_fd, StartFailure::Terminal, errno);
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::dup2(terminal_fd, stream) < 0) report_and_exit(status_fd, StartFailure::Terminal, errno);
  }
  // No bee inherits another bee's terminal or any socket of ours: only 0-2 and the status pipe
  // (close-on-exec) stay open.
  if (status_fd > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, status_fd - 1, 0);
  ::close_range(status_fd + 1, UINT_MAX, 0);

  if (working_dir != nullptr && ::chdir(working_dir) != 0)
    report_and_exit(status_fd, StartFailure::WorkingFolder, errno);

  int reported = ENOENT;
  for (const char* candidate : *start.candidates) {
    ::execve(candidate, start.argv, start.envp);
    if (errno == EACCES) reported = EACCES;
    else if (errno != ENOENT && errno != ENOTDIR) {
      reported = errno;
      break;
    }
  }
  report_and_exit(status_fd, StartFailure::Program, reported);
}

// vfork, not fork: a fork of this program copies the page tables of a large, many-threaded
// process, and every page either side then writes faults and flushes the TLB of every core, which
// makes a spawn cost tens of milliseconds. The vforked child borrows the memory and this thread
// until it execs or exits. All signals stay blocked across it, so that no handler of ours runs in
// the borrowed memory. Kept apart so that no local of the caller lives across the vfork.
pid_t start_child(const ChildStart& start) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) become_program(start);
  const int vfork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = vfork_error;
  return pid;
}

int wait_for(int pid, int options) {
  int status = 0;
  int result;
  while ((result = ::waitpid(pid, &status, options)) < 0 && errno == EINTR) {
  }
  if (result == pid) forget_own_child(pid);
  return status;
}

}  // namespace

struct PtyDevice {
  UniqueFd master;
  std::string terminal_path;
  // Readers poll this beside the master, so releasing the Pty wakes them at once.
  UniqueFd release_event;
  std::atomic<bool> released{false};
};

// ---- Child ----

Child::~Child() {
  if (pid_ <= 0) return;
  kill_process_tree(static_cast<std::uint32_t>(pid_));
  wait_for(pid_, 0);
}

Result<ChildExit> Child::wait_without_reaping() {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return fail(last_os_error("Failed to wait for the process"));
  }
  if (info.si_code == CLD_EXITED) return ChildExit{.code = info.si_status};
  return ChildExit{.code = 128 + info.si_status};
}

void Child::reap() {
  if (pid_ <= 0) return;
  wait_for(pid_, 0);
  pid_ = -1;
}

// ---- PtyReader / PtyWriter ----

Result<std::size_t> PtyReader::read(std::span<std::uint8_t> buffer) {
  const int master = device_->master.get();
  while (true) {
    if (device_->released.load(std::memory_order_acquire)) return 0;
    const ssize_t count = ::read(master, buffer.data(), buffer.size());
    if (count > 0) return static_cast<std::size_t>(count);
    if (count == 0) return 0;
    // EIO: every descriptor of the child's side is closed.
    if (errno == EIO) return 0;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return fail(last_os_error("Failed to read the terminal"));
    pollfd watched[2] = {{.fd = master, .events = POLLIN, .revents = 0},
                         {.fd = device_->release_event.get(), .events = POLLIN, .revents = 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return fail(last_os_error("Failed to wait for the terminal"));
    if (watched[1].revents != 0) return 0;
  }
}

Result<std::size_t> PtyWriter::write_when_ready(std::string_view bytes) {
  const int master = device_->master.get();
  while (true) {
    if (device_->released.load(std::memory_order_acquire)) return 0;
    const ssize_t count = ::write(master, bytes.data(), bytes.size());
    if (count > 0) return static_cast<std::size_t>(count);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EIO) return 0;
    if (count < 0 && errno != EAGAIN) return fail(last_os_error("Failed to write to the terminal"));
    pollfd watched[2] = {{.fd = master, .events = POLLOUT, .revents = 0},
                         {.fd = device_->release_event.get(), .events = POLLIN, .revents = 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return fail(last_os_error("Failed to wait for the terminal"));
    if (watched[1].revents != 0) return 0;
    // Hung up and full: nobody will ever drain what is already in there.
    if ((watched[0].revents & POLLOUT) == 0 && (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return 0;
  }
}

bool PtyWriter::try_write(std::string_view bytes) {
  const ssize_t count = ::write(device_->master.get(), bytes.data(), bytes.size());
  return count == static_cast<ssize_t>(bytes.size());
}

// ---- Pty ----

Result<Pty> Pty::open(PtySize size) {
  auto device = std::make_shared<PtyDevice>();
  device->master = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!device->master) return fail(last_os_error("Failed to open a pseudo-terminal"));
  const int master = device->master.get();
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0)
    return fail(last_os_error("Failed to unlock the pseudo-terminal"));
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return fail(last_os_error("Failed to name the pseudo-terminal"));
  device->terminal_path = name;
  const int flags = ::fcntl(master, F_GETFL);
  if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
    return fail(last_os_error("Failed to make the pseudo-terminal non-blocking"));
  }
  if (auto sized = set_window_size(master, size); !sized) return fail(sized.error());
  device->release_event = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!device->release_event) return fail(last_os_error("Failed to create an event descriptor"));
  return Pty(std::move(device));
}

Pty& Pty::operator=(Pty&& other) noexcept {
  if (this != &other) {
    release();
    device_ = std::move(other.device_);
  }
  return *this;
}

Pty::~Pty() { release(); }

void Pty::release() {
  if (!device_) return;
  device_->released.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto ignored = ::write(device_->release_event.get(), &one, sizeof one);
  device_.reset();
}

Result<void> Pty::resize(PtySize size) { return set_window_size(device_->master.get(), size); }

Result<Child> Pty::spawn(const PtyCommand& command, const BeeCgroup* cgroup) {
  if (command.argv.empty()) return fail(AppError::pty("No program to start"));

  UniqueFd opened(::open(device_->terminal_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  // Checked before anything else touches errno, so the error names the open's own cause.
  if (!opened) return fail(last_os_error("Failed to open the terminal's child side"));
  auto terminal = above_standard_streams(std::move(opened));
  if (!terminal) return fail(terminal.error());
  termios modes{};
  if (::tcgetattr(terminal->get(), &modes) == 0) {
    // Line editing then erases whole UTF-8 characters, not single bytes.
    modes.c_iflag |= IUTF8;
    ::tcsetattr(terminal->get(), TCSANOW, &modes);
  }

  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return fail(last_os_error("Failed to create a pipe"));
  UniqueFd status_read(pipe_ends[0]);
  auto status_write = above_standard_streams(UniqueFd(pipe_ends[1]));
  if (!status_write) return fail(status_write.error());

  // Everything the child needs is built now: it may not allocate.
  std::vector<char*> argv;
  for (const auto& argument : command.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  entries.reserve(command.environment.size());
  for (const auto& [name, value] : command.environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const auto candidates = program_candidates(command);
  std::vector<const char*> candidate_pointers;
  for (const auto& candidate : candidates) candidate_pointers.push_back(candidate.c_str());
  const std::string working_dir = command.working_dir ? command.working_dir->string() : std::string();

  const pid_t pid = [&] {
    OwnChildStart starting;
    const pid_t started = start_child({cgroup != nullptr ? cgroup->directory() : -1, terminal->get(),
                                       status_write->get(), command.working_dir ? working_dir.c_str() : nullptr,
                                       &candidate_pointers, argv.data(), envp.data()});
    starting.record(started);
    return started;
  }();
  if (pid < 0) return fail(last_os_error("Failed to start the child"));

  terminal->reset();
  status_write->reset();
  StartFailure failure{};
  ssize_t count;
  while ((count = ::read(status_read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  if (count == 0) return Child(pid);

  wait_for(pid, 0);
  if (count != static_cast<ssize_t>(sizeof failure)) return fail(AppError::pty("The child failed before starting"));
  const std::string reason = describe_os_error(std::error_code(failure.error, std::system_category()));
  switch (failure.stage) {
    case StartFailure::Group: return fail(AppError::pty("Failed to enter the bee's group: " + reason));
    case StartFailure::Terminal: return fail(AppError::pty("Failed to attach the terminal: " + reason));
    case StartFailure::WorkingFolder: return fail(AppError::pty("Failed to enter " + working_dir + ": " + reason));
    case StartFailure::Program: break;
  }
  return fail(AppError::pty("Failed to start " + command.argv.front() + ": " + reason));
}

}  // namespace marplune::platform
