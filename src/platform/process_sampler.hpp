// CPU use and resident memory of chosen processes, sampled on request. CPU use is the processor
// time a process used since its previous sample, in percent of one core (so above 100 on several
// cores); the first sample of a process has nothing to compare with and reads 0. A process is
// told apart from a later one that got the same pid by its start time. Children are not counted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.hpp"

namespace marplune::platform {

// The figures the system keeps for one process.
struct ProcReading {
  std::uint64_t cpu_ticks = 0;    // user plus system time, in clock ticks
  std::uint64_t start_ticks = 0;  // when it started, in clock ticks since boot
  std::uint64_t resident_bytes = 0;
};

// Where readings come from: /proc in the product, a table in tests.
class ProcSource {
 public:
  virtual ~ProcSource() = default;
  // Nothing when the process does not exist (any more) or cannot be read.
  virtual std::optional<ProcReading> read(std::uint32_t pid) const = 0;
  virtual std::uint64_t ticks_per_second() const = 0;
};

std::unique_ptr<ProcSource> make_proc_source();

// The two figures of one "/proc/<pid>/stat" line that the sampler needs. The command name in
// parentheses may itself hold blanks and ")", so the fields are counted after the last ")".
struct ProcStat {
  std::uint64_t cpu_ticks = 0;
  std::uint64_t start_ticks = 0;
  bool operator==(const ProcStat&) const = default;
};
std::optional<ProcStat> parse_proc_stat(std::string_view line);

// Resident pages, the second figure of a "/proc/<pid>/statm" line.
std::optional<std::uint64_t> parse_statm_resident_pages(std::string_view line);

struct ProcessSample {
  float cpu_percent = 0;
  std::uint64_t memory_bytes = 0;
};

class ProcessSampler {
 public:
  ProcessSampler(std::unique_ptr<ProcSource> source, const Clock& clock);

  // Samples exactly `pids`: new ones are added, ended ones and those not listed are dropped.
  void refresh(const std::vector<std::uint32_t>& pids);

  // The figures of the last refresh; nothing for a pid that was not found then.
  std::optional<ProcessSample> lookup(std::uint32_t pid) const;

 private:
  struct Entry {
    ProcReading reading;
    std::chrono::steady_clock::time_point taken;
    ProcessSample sample;
  };

  std::unique_ptr<ProcSource> source_;
  const Clock& clock_;
  std::unordered_map<std::uint32_t, Entry> entries_;
};

}  // namespace marplune::platform
