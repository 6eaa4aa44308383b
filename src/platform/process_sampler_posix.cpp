// Readings from /proc/<pid>/stat, and from a cgroup's cpu.stat and memory.current.
#include <unistd.h>

#include <string>
#include <unordered_map>

#include "common/decimal_number.hpp"
#include "common/file_io.hpp"
#include "platform/process_sampler.hpp"

namespace marplune::platform {
namespace {

std::string_view trimmed(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

class ProcFileSource final : public ProcSource {
 public:
  ProcFileSource()
      : ticks_per_second_(static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)))),
        page_size_(static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_PAGESIZE)))) {}

  std::optional<ProcReading> read(std::uint32_t pid) const override {
    const auto stat_line = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat_line) return std::nullopt;
    return parse_proc_reading(*stat_line, page_size_);
  }

  std::optional<ProcReading> read_listed(std::uint32_t pid) const override {
    const auto found = listed_readings_.find(pid);
    return found != listed_readings_.end() ? std::optional(found->second) : read(pid);
  }

  std::uint64_t ticks_per_second() const override { return ticks_per_second_; }

  ProcessSnapshot snapshot() const override {
    listed_readings_.clear();
    previous_snapshot_ =
        read_process_snapshot(previous_snapshot_, MarkScope::children_of_this_program,
                              [this](const ProcessEntry& entry, std::string_view line) {
                                if (const auto reading = parse_proc_reading(line, page_size_))
                                  listed_readings_.insert_or_assign(static_cast<std::uint32_t>(entry.pid), *reading);
                              });
    return previous_snapshot_;
  }

  std::optional<std::uint64_t> read_group_usage(const std::filesystem::path& folder) const override {
    const auto cpu = read_whole_file(folder / "cpu.stat");
    return cpu ? parse_cpu_stat_usage(*cpu) : std::nullopt;
  }

  GroupMemoryReading read_group_memory(const std::filesystem::path& folder, GroupMemory memory) const override {
    GroupMemoryReading reading;
    if (memory == GroupMemory::figure) {
      if (const auto figure = read_whole_file(folder / "memory.current"))
        reading.memory_bytes = parse_decimal(trimmed(*figure));
    }
    if (reading.memory_bytes) return reading;
    const auto listed = read_whole_file(folder / "cgroup.procs");
    std::string_view procs = listed ? std::string_view(*listed) : std::string_view();
    while (!procs.empty()) {
      const auto end = procs.find('\n');
      if (const auto pid = parse_decimal(procs.substr(0, end)))
        reading.members.push_back(static_cast<std::uint32_t>(*pid));
      if (end == std::string_view::npos) break;
      procs.remove_prefix(end + 1);
    }
    return reading;
  }

 private:
  std::uint64_t ticks_per_second_;
  std::uint64_t page_size_;
  // Reading every bee's environment again at each pass would cost as much as the rest of the scan:
  // the marks of processes already seen are taken from here. Only the sampler's thread uses it.
  mutable ProcessSnapshot previous_snapshot_;
  // What the last snapshot read of each process, so that a pass reads each "stat" file once.
  mutable std::unordered_map<std::uint32_t, ProcReading> listed_readings_;
};

}  // namespace

std::unique_ptr<ProcSource> make_proc_source() { return std::make_unique<ProcFileSource>(); }

}  // namespace marplune::platform
