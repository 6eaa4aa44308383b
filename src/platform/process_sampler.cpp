#include "platform/process_sampler.hpp"

#include "common/decimal_number.hpp"

namespace marplune::platform {
namespace {

// The blank-separated fields of `text`, at most `count` of them.
std::vector<std::string_view> fields(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  std::size_t position = 0;
  while (out.size() < count) {
    position = text.find_first_not_of(" \n", position);
    if (position == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(" \n", position), text.size());
    out.push_back(text.substr(position, end - position));
    position = end;
  }
  return out;
}

// Fields after the command name, counted from the state (field 3 of the line).
constexpr std::size_t kUtime = 14 - 3;
constexpr std::size_t kStime = 15 - 3;
constexpr std::size_t kStartTime = 22 - 3;

}  // namespace

std::optional<ProcStat> parse_proc_stat(std::string_view line) {
  const auto name_end = line.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  const auto after_name = fields(line.substr(name_end + 1), kStartTime + 1);
  if (after_name.size() <= kStartTime) return std::nullopt;
  const auto user = parse_decimal(after_name[kUtime]);
  const auto system = parse_decimal(after_name[kStime]);
  const auto start = parse_decimal(after_name[kStartTime]);
  if (!user || !system || !start) return std::nullopt;
  return ProcStat{*user + *system, *start};
}

std::optional<std::uint64_t> parse_statm_resident_pages(std::string_view line) {
  const auto figures = fields(line, 2);
  if (figures.size() < 2) return std::nullopt;
  return parse_decimal(figures[1]);
}

ProcessSampler::ProcessSampler(std::unique_ptr<ProcSource> source, const Clock& clock)
    : source_(std::move(source)), clock_(clock) {}

void ProcessSampler::refresh(const std::vector<std::uint32_t>& pids) {
  std::unordered_map<std::uint32_t, Entry> refreshed;
  const auto now = clock_.now();
  for (const std::uint32_t pid : pids) {
    const auto reading = source_->read(pid);
    if (!reading) continue;
    Entry entry{*reading, now, {}};
    entry.sample.memory_bytes = reading->resident_bytes;
    const auto previous = entries_.find(pid);
    // A different start time is a new process that reuses the pid: it starts from nothing.
    if (previous != entries_.end() && previous->second.reading.start_ticks == reading->start_ticks) {
      const std::chrono::duration<double> elapsed = now - previous->second.taken;
      const auto used = reading->cpu_ticks - std::min(reading->cpu_ticks, previous->second.reading.cpu_ticks);
      if (elapsed.count() > 0) {
        const double seconds_used = static_cast<double>(used) / static_cast<double>(source_->ticks_per_second());
        entry.sample.cpu_percent = static_cast<float>(100.0 * seconds_used / elapsed.count());
      }
    }
    refreshed.insert_or_assign(pid, entry);
  }
  entries_ = std::move(refreshed);
}

std::optional<ProcessSample> ProcessSampler::lookup(std::uint32_t pid) const {
  const auto found = entries_.find(pid);
  if (found == entries_.end()) return std::nullopt;
  return found->second.sample;
}

}  // namespace marplune::platform
