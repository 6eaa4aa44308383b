// The one-time setup step, run when the event loop is ready: it starts the background pieces in a
// fixed order and waits for none of them. The list in background_start_points() is the one place
// that names them.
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

// What keeps a started piece running: releasing it stops and joins the piece (null when the piece
// ends by itself or could not start; the pieces report that themselves).
using RunningPiece = std::shared_ptr<void>;

struct StartPoint {
  std::string name;
  // Starts its thread or task and returns at once.
  std::function<RunningPiece(const SetupContext&)> start;
};

// In start order: shell-environment warm-up, sweep of abandoned saves, config watcher, resource
// monitor, token watcher, MCP server.
std::vector<StartPoint> background_start_points();

// Starts every piece in order and waits for none; the caller keeps the result until the loop ends.
std::vector<RunningPiece> setup_app(const SetupContext& context, const std::vector<StartPoint>& start_points);

}  // namespace marplune::app
