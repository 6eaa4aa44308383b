#include "app/setup.hpp"

namespace marplune::app {

std::vector<StartPoint> background_start_points() {
  // The pieces that have landed, in start order. Still to come, each as one entry here:
  // "shell-env-warmup", "config-watcher", "resource-monitor", "token-watcher", "mcp-server".
  return {};
}

void setup_app(const SetupContext& context, const std::vector<StartPoint>& start_points) {
  for (const StartPoint& point : start_points) point.start(context);
}

}  // namespace marplune::app
