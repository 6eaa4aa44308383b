// The one-time setup step, run when the event loop is ready: it starts the background pieces in a
// fixed order and waits for none of them. Each piece plugs in through a start point here as its
// area lands; the list in background_start_points() is the one place that names them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "desktop/host.hpp"

namespace marplune::app {

struct SetupContext {
  desktop::HostPtr host;  // also the EventSink to the page
  SharedState state;
};

struct StartPoint {
  std::string name;
  // Starts its thread or task and returns at once; failures are the piece's own to handle.
  std::function<void(const SetupContext&)> start;
};

// In order: shell-environment warm-up, config watcher, resource monitor, token watcher, MCP server.
std::vector<StartPoint> background_start_points();

void setup_app(const SetupContext& context, const std::vector<StartPoint>& start_points);

}  // namespace marplune::app
