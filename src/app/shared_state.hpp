// The state the whole core shares, created once per process: the bee registry, the MCP port cell
// and the token-tracking switch (on at every start, never saved).
#pragma once

#include <atomic>
#include <memory>

#include "mcp_server/mcp_port_state.hpp"
#include "process_manager/process_manager.hpp"

namespace marplune::app {

struct SharedState {
  std::shared_ptr<process_manager::ProcessManager> process_manager;
  std::shared_ptr<mcp_server::McpPortState> port_state;
  std::shared_ptr<std::atomic<bool>> token_tracking;
};

// `events` receives the registry's events (the page, through the desktop layer).
SharedState make_shared_state(std::shared_ptr<EventSink> events);

}  // namespace marplune::app
