// Readings from /proc/<pid>/stat and /proc/<pid>/statm.
#include <unistd.h>

#include <string>

#include "common/file_io.hpp"
#include "platform/process_sampler.hpp"

namespace marplune::platform {
namespace {

class ProcFileSource final : public ProcSource {
 public:
  ProcFileSource()
      : ticks_per_second_(static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)))),
        page_size_(static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_PAGESIZE)))) {}

  std::optional<ProcReading> read(std::uint32_t pid) const override {
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto stat_line = read_whole_file(folder + "/stat");
    if (!stat_line) return std::nullopt;
    const auto stat = parse_proc_stat(*stat_line);
    if (!stat) return std::nullopt;
    const auto statm_line = read_whole_file(folder + "/statm");
    if (!statm_line) return std::nullopt;
    const auto pages = parse_statm_resident_pages(*statm_line);
    if (!pages) return std::nullopt;
    return ProcReading{stat->cpu_ticks, stat->start_ticks, *pages * page_size_};
  }

  std::uint64_t ticks_per_second() const override { return ticks_per_second_; }

 private:
  std::uint64_t ticks_per_second_;
  std::uint64_t page_size_;
};

}  // namespace

std::unique_ptr<ProcSource> make_proc_source() { return std::make_unique<ProcFileSource>(); }

}  // namespace marplune::platform
