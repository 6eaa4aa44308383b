// A pseudo-terminal and the process started in it. `Pty` owns the master side; readers and writers
// taken from it share the device, and releasing the `Pty` wakes every reader so that it ends even
// while the child still holds the terminal open. `Child` owns the started process until it is
// reaped. No shell is involved here: the program gets its argv as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/app_error.hpp"
#include "platform/cgroup.hpp"

namespace marplune::platform {

struct PtySize {
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
};

struct PtyCommand {
  // argv[0] is looked up on the PATH of `environment` when it holds no slash.
  std::vector<std::string> argv;
  // Absent: the child starts in this program's current folder.
  std::optional<std::filesystem::path> working_dir;
  // The child's whole environment, as "NAME=value" is built from each pair.
  std::vector<std::pair<std::string, std::string>> environment;
};

struct PtyDevice;

// Exit code of a process as the registry reports it: its own code, or 128 + the signal number.
struct ChildExit {
  std::int32_t code = 0;
};

// A started process. The owner waits for it without reaping, so its pid cannot be reused while
// the owner still acts on it, then reaps it. An unreaped child is killed with its tree and reaped
// when the handle is released, so no path leaves a zombie or a stray process behind.
class Child {
 public:
  explicit Child(int pid) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  // Blocks until the process has ended; it stays a zombie until `reap`.
  Result<ChildExit> wait_without_reaping();
  void reap();

 private:
  int pid_;
};

class PtyReader {
 public:
  explicit PtyReader(std::shared_ptr<PtyDevice> device) : device_(std::move(device)) {}
  // Blocks until output arrives. 0 means the end: the terminal closed on the child's side, or the
  // `Pty` it came from was released.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);

 private:
  std::shared_ptr<PtyDevice> device_;
};

class PtyWriter {
 public:
  explicit PtyWriter(std::shared_ptr<PtyDevice> device) : device_(std::move(device)) {}
  // Writes what the terminal takes of `bytes` (never empty), first waiting for as long as it takes
  // nothing. 0 means it will take nothing more: the `Pty` was released, or no process holds the
  // child side any longer.
  Result<std::size_t> write_when_ready(std::string_view bytes);
  // One attempt that never waits; true when every byte went in.
  bool try_write(std::string_view bytes);

 private:
  std::shared_ptr<PtyDevice> device_;
};

class Pty {
 public:
  // Opens a terminal of `size` whose master side never blocks.
  static Result<Pty> open(PtySize size);

  Pty(Pty&&) noexcept = default;
  Pty& operator=(Pty&&) noexcept;
  Pty(const Pty&) = delete;
  ~Pty();

  // Starts `command` as the leader of a new session whose controlling terminal is this one, inside
  // `cgroup` from its first instruction when one is given. A program that cannot be started is an
  // error here, with nothing left running.
  Result<Child> spawn(const PtyCommand& command, const BeeCgroup* cgroup = nullptr);
  Result<void> resize(PtySize size);
  PtyReader reader() const { return PtyReader(device_); }
  PtyWriter writer() const { return PtyWriter(device_); }

 private:
  explicit Pty(std::shared_ptr<PtyDevice> device) : device_(std::move(device)) {}
  void release();

  std::shared_ptr<PtyDevice> device_;
};

}  // namespace marplune::platform
