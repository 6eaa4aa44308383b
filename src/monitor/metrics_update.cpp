#include "monitor/metrics_update.hpp"

#include <charconv>
#include <cmath>

#include "common/json.hpp"

namespace marplune::monitor {
namespace {

// The JSON writer prints doubles in their shortest form. Widening the float directly would print
// its binary expansion (0.1f as 0.10000000149011612), so the float's own shortest decimal text is
// read back as a double: a decimal of at most nine digits survives that round trip unchanged.
double shortest_float_value(float value) {
  if (!std::isfinite(value)) return 0;
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double widened = 0;
  std::from_chars(text, written.ptr, widened);
  return widened;
}

}  // namespace

OrderedJson to_ordered_json(const MetricsUpdate& update) {
  OrderedJson processes = OrderedJson::array();
  for (const ProcessMetrics& process : update.processes) {
    OrderedJson entry = OrderedJson::object();
    entry["beeId"] = process.bee_id;
    entry["pid"] = process.pid;
    entry["cpuPercent"] = shortest_float_value(process.cpu_percent);
    entry["memoryBytes"] = process.memory_bytes;
    processes.push_back(std::move(entry));
  }
  OrderedJson payload = OrderedJson::object();
  payload["processes"] = std::move(processes);
  return payload;
}

}  // namespace marplune::monitor
