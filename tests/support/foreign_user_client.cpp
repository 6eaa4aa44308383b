/*
 * Forks a child that takes on another account's ids, connects to a local port and copies what the
 * server sends into a pipe. The child writes one marker byte once connected and then the raw
 * answer, so the parent can tell a refused connection from a silent server. The constructor starts
 * the child, finish reads the pipe until the child's exit closes it, and the destructor kills and
 * reaps the child whether or not finish was called.
 */
#include "support/foreign_user_client.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace marplune::testing {
namespace {

constexpr char kConnected = 'c';
// A child that outlives its test is killed by the destructor; this only bounds a lost one.
constexpr int kChildReadLimitMs = 60'000;

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const auto written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Runs in the forked child of a threaded test process: system calls only, no allocation, no
// locks. The raw set*id calls change this one thread, which after the fork is the whole process.
[[noreturn]] void run_child(LocalAccount account, std::uint16_t port, const std::string& request, int report) {
  ::close_range(3, static_cast<unsigned>(report) - 1, 0);
  ::close_range(static_cast<unsigned>(report) + 1, ~0u, 0);
  // The user id goes last: after giving up root, the process could no longer change its groups.
  if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setgid, account.gid) != 0 ||
      ::syscall(SYS_setuid, account.uid) != 0) {
    ::_exit(1);
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Leaving without the marker byte is how a failed connection is reported.
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
  write_all(report, &kConnected, 1);
  for (std::size_t sent = 0; sent < request.size();) {
    const auto got = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (got <= 0) break;
    sent += static_cast<std::size_t>(got);
  }
  std::array<char, 4096> chunk;
  pollfd poller{.fd = fd, .events = POLLIN, .revents = 0};
  while (::poll(&poller, 1, kChildReadLimitMs) > 0) {
    const auto got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got <= 0) break;
    write_all(report, chunk.data(), static_cast<std::size_t>(got));
  }
  ::_exit(0);
}

}  // namespace

std::expected<LocalAccount, std::string> unprivileged_account() {
  if (::geteuid() != 0) return std::unexpected("only root can act as another user, and this test runs as a user");
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> strings;
  if (::getpwnam_r("nobody", &entry, strings.data(), strings.size(), &found) != 0 || found == nullptr) {
    return std::unexpected("this machine has no account named nobody");
  }
  return LocalAccount{entry.pw_uid, entry.pw_gid};
}

ForeignUserClient::ForeignUserClient(LocalAccount account, std::uint16_t port, std::string request) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  UniqueFd read_end(ends[0]);
  // The parent's copy closes when the constructor returns. If it stayed open, finish would never
  // see the end of the pipe.
  UniqueFd write_end(ends[1]);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // Never returns, so the child cannot run on into the test's own code.
  if (pid_ == 0) run_child(account, port, request, write_end.get());
  report_ = std::move(read_end);
}

ForeignUserClient::~ForeignUserClient() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::optional<ForeignReply> ForeignUserClient::finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string report;
  std::array<char, 4096> chunk;
  while (true) {
    // Worked out anew in each round, so the limit covers the whole wait and not each read.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd poller{.fd = report_.get(), .events = POLLIN, .revents = 0};
    const int ready = ::poll(&poller, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const auto got = ::read(report_.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    // The end of the pipe means that the child has exited and the report is complete.
    if (got <= 0) break;
    report.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ForeignReply reply;
  // A report of "cOK" gives connected with "OK" received, a lone "c" a connection closed without
  // an answer, and an empty report no connection.
  reply.connected = report.starts_with(kConnected);
  if (reply.connected) reply.received = report.substr(1);
  return reply;
}

}  // namespace marplune::testing
