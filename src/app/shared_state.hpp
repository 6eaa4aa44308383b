// The state the whole core shares, created once per process: the bee registry, the MCP port cell,
// the token-tracking switch (on at every start, never saved) and the cache of the user's shell
// environment that every spawn layers under the bee's own. Creating it also makes the program the
// reaper of what its bees leave behind and cleans up after instances that were killed outright.
#pragma once

#include <atomic>
#include <memory>

#include "common/mcp_port_state.hpp"
#include "platform/instance_record.hpp"
#include "process_manager/process_manager.hpp"
#include "pty_bridge/shell_environment.hpp"

namespace marplune::app {

struct SharedState {
  // Held while the program runs, so later starts see that it does; null where it could not be made.
  std::shared_ptr<platform::InstanceRecord> instance;
  std::shared_ptr<process_manager::ProcessManager> process_manager;
  std::shared_ptr<McpPortState> port_state;
  std::shared_ptr<std::atomic<bool>> token_tracking;
  std::shared_ptr<pty_bridge::ShellEnvironment> shell_environment;
};

// `events` receives the registry's events (the page, through the desktop layer).
SharedState make_shared_state(std::shared_ptr<EventSink> events);

}  // namespace marplune::app
