// A server under measurement, run as a child process so its memory and CPU time are its own: it
// must print "PORT <n>" on its standard output once it listens, and nothing after. Destroying the
// object ends the child with SIGTERM (SIGKILL if it lingers) and reaps it. Linux only: the
// figures come from /proc.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace marplune::bench {

class ServerProcess {
 public:
  // Runs `argv` (searched in PATH) and waits up to `startup` for its port; nothing (and a line on
  // standard error) when it does not start or prints no port in time.
  static std::unique_ptr<ServerProcess> start(const std::vector<std::string>& argv, std::chrono::milliseconds startup) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return failed(argv[0], "could not make a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
      close(pipe_fds[0]);
      return failed(argv[0], "could not be started");
    }
    std::unique_ptr<ServerProcess> server(new ServerProcess(pid));
    const auto port = read_port(pipe_fds[0], startup);
    close(pipe_fds[0]);
    if (!port) return failed(argv[0], "printed no port");
    server->port_ = *port;
    return server;
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { stop(); }

  std::uint16_t port() const { return port_; }

  // Resident memory now and at its peak, in KiB, from /proc/<pid>/status.
  std::uint64_t resident_kib() const { return status_field("VmRSS:"); }
  // The kernel sums per-thread counters lazily, so a later reading can come out lower; the highest
  // one seen is kept.
  std::uint64_t peak_resident_kib() const {
    highest_peak_kib_ = std::max(highest_peak_kib_, status_field("VmHWM:"));
    return highest_peak_kib_;
  }

  // User plus system CPU time the child has used so far.
  double cpu_seconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold spaces; the fields after it are plain.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    std::uint64_t user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
      if (index == 14) user = std::stoull(field);
      if (index == 15) {
        system = std::stoull(field);
        break;
      }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  explicit ServerProcess(pid_t pid) : pid_(pid) {}

  static std::unique_ptr<ServerProcess> failed(const std::string& program, const std::string& what) {
    std::cerr << program << " " << what << std::endl;
    return nullptr;
  }

  static std::optional<std::uint16_t> read_port(int fd, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (true) {
      const auto line_end = text.find('\n');
      if (line_end != std::string::npos) {
        if (text.starts_with("PORT ")) return static_cast<std::uint16_t>(std::stoul(text.substr(5, line_end - 5)));
        text.erase(0, line_end + 1);
        continue;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd readable{fd, POLLIN, 0};
      if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[256];
      const auto count = read(fd, chunk, sizeof chunk);
      if (count <= 0) return std::nullopt;
      text.append(chunk, static_cast<std::size_t>(count));
    }
  }

  std::uint64_t status_field(const std::string& name) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with(name)) return std::stoull(line.substr(name.size()));
    }
    return 0;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int waited = 0; waited < 100; ++waited) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  mutable std::uint64_t highest_peak_kib_ = 0;
};

}  // namespace marplune::bench
