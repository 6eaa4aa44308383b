#include "app/shared_state.hpp"

#include <cstdio>

#include "platform/ended_instance_cleanup.hpp"
#include "settings/data_dir.hpp"

namespace marplune::app {
namespace {

template <typename T>
std::shared_ptr<T> made_or_reported(Result<std::unique_ptr<T>> made, const char* what) {
  if (made) return std::move(*made);
  std::fprintf(stderr, "marplune: %s: %s\n", what, made.error().text().c_str());
  return nullptr;
}

}  // namespace

SharedState make_shared_state(std::shared_ptr<EventSink> events) {
  // Before the first bee: an orphan of a bee must come to us, not to init.
  auto reaper = made_or_reported(platform::AdoptedReaper::start(), "orphans of bees are not reaped");
  auto instance = made_or_reported(platform::InstanceRecord::open(settings::data_dir() / "instances"),
                                   "what a killed instance leaves is not cleaned up");
  if (instance) platform::clean_up_ended_instances(*instance);
  auto port_state = std::make_shared<McpPortState>();
  auto shell_environment = std::make_shared<pty_bridge::ShellEnvironment>();
  process_manager::ProcessManagerOptions options;
  options.events = std::move(events);
  options.mcp_port = [port_state] { return port_state->port.load(); };
  options.shell_environment = [shell_environment] { return shell_environment->capture(); };
  options.instance_tag = instance ? instance->tag() : std::string();
  options.cgroups = platform::BeeCgroups::open_delegated({}, options.instance_tag);
  return {std::move(reaper),
          std::move(instance),
          process_manager::ProcessManager::create(std::move(options)),
          port_state,
          std::make_shared<std::atomic<bool>>(true),
          shell_environment};
}

}  // namespace marplune::app
