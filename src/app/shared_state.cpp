#include "app/shared_state.hpp"

namespace marplune::app {

SharedState make_shared_state(std::shared_ptr<EventSink> events) {
  auto port_state = std::make_shared<McpPortState>();
  auto shell_environment = std::make_shared<pty_bridge::ShellEnvironment>();
  process_manager::ProcessManagerOptions options;
  options.events = std::move(events);
  options.mcp_port = [port_state] { return port_state->port.load(); };
  options.shell_environment = [shell_environment] { return shell_environment->capture(); };
  options.cgroups = platform::BeeCgroups::open_delegated();
  return {process_manager::ProcessManager::create(std::move(options)), port_state,
          std::make_shared<std::atomic<bool>>(true), shell_environment};
}

}  // namespace marplune::app
