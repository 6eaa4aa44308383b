// What a bee costs on the way from its terminal to a channel, against the same work done by the
// plainest code that can do it, measured in the same run:
//  - throughput: a flooding bee (`cat` of a 64 MiB file of coloured listing text, and `yes`
//    cut to 64 MiB) read by the registry's reader into a counting channel, against a blocking
//    read loop on a bare pseudo-terminal running the same producer; medians of 5 runs each,
//    alternated so both see the same machine load. Goal: ratio >= 0.8.
//  - spawn-to-first-byte: ProcessManager::spawn of `printf x` until the channel sees the byte,
//    against fork/exec in a bare pseudo-terminal until the first read; medians of 50.
//  - memory per idle bee: growth of this process's resident memory and thread count while 50
//    bees run `sleep`. The terminal line discipline (LF -> CRLF) is part of both sides.
// Run: build/bench/bee_throughput [scratch folder]
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "process_manager/process_manager.hpp"

namespace {

using namespace marplune;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFloodBytes = 64u << 20;
constexpr int kThroughputRuns = 5;
constexpr int kLatencyRuns = 50;
constexpr int kIdleBees = 50;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// Counts bytes and wakes the bench once `target` have arrived.
class CountingChannel final : public Channel {
 public:
  explicit CountingChannel(std::size_t target) : target_(target) {}
  Result<void> send(std::span<const std::uint8_t> chunk) override {
    std::lock_guard lock(mutex_);
    if (count_ == 0) first_ = Clock::now();
    count_ += chunk.size();
    if (count_ >= target_) reached_.notify_all();
    return {};
  }
  // False when the target was not reached within the limit.
  bool wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return reached_.wait_for(lock, limit, [&] { return count_ >= target_; });
  }
  Clock::time_point first() {
    std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::size_t target_;
  std::size_t count_ = 0;
  Clock::time_point first_;
};

// The baseline: a pseudo-terminal made by hand, the producer forked into it, one blocking read
// loop of 4096 bytes until the terminal closes. Returns the bytes read and the seconds it took,
// or, with `first_byte_only`, stops at the first read.
struct BareRun {
  std::size_t bytes = 0;
  double seconds = 0;
};

BareRun bare_run(const std::string& script, bool first_byte_only) {
  const auto start = Clock::now();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::grantpt(master);
  ::unlockpt(master);
  winsize size{24, 80, 0, 0};
  ::ioctl(master, TIOCSWINSZ, &size);
  const std::string terminal = ::ptsname(master);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(terminal.c_str(), O_RDWR);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(slave);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
    ::_exit(127);
  }
  BareRun run;
  char buffer[4096];
  ssize_t count;
  while ((count = ::read(master, buffer, sizeof buffer)) > 0) {
    run.bytes += static_cast<std::size_t>(count);
    if (first_byte_only) break;
  }
  run.seconds = seconds_since(start);
  ::close(master);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return run;
}

// The registry's way: spawn with a counting channel, done when `target` bytes have arrived.
double registry_run(process_manager::ProcessManager& manager, const std::string& script, std::size_t target,
                    bool first_byte_only) {
  auto channel = std::make_shared<CountingChannel>(first_byte_only ? 1 : target);
  project::BeeConfig config;
  config.command = script;
  const auto start = Clock::now();
  if (!manager.spawn("bench/flood", "flood", config, false, channel)) return -1;
  if (!channel->wait(std::chrono::seconds(120))) return -1;
  const double elapsed =
      std::chrono::duration<double>((first_byte_only ? channel->first() : Clock::now()) - start).count();
  manager.remove_and_kill("bench/flood");
  return elapsed;
}

void write_listing_file(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string line =
      "\x1b[0m\x1b[01;34msrc\x1b[0m  \x1b[01;32mbuild.sh\x1b[0m  README.md  -rw-r--r-- 1 user user  4096 Dec 16 "
      "09:00 \x1b[01;35mlogo.png\x1b[0m\n";
  for (std::size_t written = 0; written < kFloodBytes; written += line.size()) out << line;
}

void throughput(process_manager::ProcessManager& manager, const char* label, const std::string& script) {
  std::vector<double> bare_rates, registry_rates;
  for (int run = 0; run < kThroughputRuns; ++run) {
    const BareRun bare = bare_run(script, false);
    bare_rates.push_back(static_cast<double>(bare.bytes) / bare.seconds);
    const double seconds = registry_run(manager, script, bare.bytes, false);
    if (seconds < 0) {
      std::printf("%-28s registry run did not finish\n", label);
      return;
    }
    registry_rates.push_back(static_cast<double>(bare.bytes) / seconds);
  }
  const double bare = median(bare_rates), registry = median(registry_rates);
  std::printf("%-28s bare %7.1f MiB/s  registry %7.1f MiB/s  registry/bare %.2f (goal >= 0.8)\n", label,
              bare / (1 << 20), registry / (1 << 20), registry / bare);
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path scratch = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const auto listing = scratch / "bee_throughput_listing.txt";
  write_listing_file(listing);
  auto manager = process_manager::ProcessManager::create({});

  std::printf("throughput (medians of %d runs, %zu MiB produced)\n", kThroughputRuns, kFloodBytes >> 20);
  throughput(*manager, "cat of a coloured listing", "cat '" + listing.string() + "'");
  throughput(*manager, "yes", "yes | head -c " + std::to_string(kFloodBytes));

  std::vector<double> bare_latency, registry_latency;
  for (int run = 0; run < kLatencyRuns; ++run) {
    bare_latency.push_back(bare_run("printf x", true).seconds);
    registry_latency.push_back(registry_run(*manager, "printf x", 1, true));
  }
  const double bare = median(bare_latency), registry = median(registry_latency);
  std::printf("spawn to first byte (median of %d)  bare %.2f ms  registry %.2f ms  registry/bare %.2f\n", kLatencyRuns,
              bare * 1e3, registry * 1e3, registry / bare);

  const long rss_before = resident_kib();
  const std::size_t threads_before = thread_count();
  for (int bee = 0; bee < kIdleBees; ++bee) {
    project::BeeConfig config;
    config.command = "exec sleep 300";
    (void)manager->spawn_without_channel("bench/idle-" + std::to_string(bee), "idle", config);
  }
  const long rss_after = resident_kib();
  const std::size_t threads_after = thread_count();
  std::printf("idle bee (%d running)  %.1f KiB resident and %.1f threads each in this process\n", kIdleBees,
              static_cast<double>(rss_after - rss_before) / kIdleBees,
              static_cast<double>(threads_after - threads_before) / kIdleBees);

  manager.reset();
  std::filesystem::remove(listing);
  return 0;
}
