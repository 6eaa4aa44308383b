// The "metrics:update" payload: CPU and memory of each running bee's processes together. Written with its
// keys in declared order; it carries no logic of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json_fwd.hpp"

namespace marplune::monitor {

struct ProcessMetrics {
  std::string bee_id;
  std::uint32_t pid = 0;
  float cpu_percent = 0;  // of one core; may exceed 100
  std::uint64_t memory_bytes = 0;

  bool operator==(const ProcessMetrics&) const = default;
};

struct MetricsUpdate {
  std::vector<ProcessMetrics> processes;
};

// {"processes":[{"beeId":…,"pid":…,"cpuPercent":…,"memoryBytes":…}]}; `cpuPercent` is written in
// the shortest text that reads back as the same 32-bit float (12.5, 0.1, 50.0).
OrderedJson to_ordered_json(const MetricsUpdate& update);

}  // namespace marplune::monitor
