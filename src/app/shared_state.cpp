/*
 * Brings up the process-wide state in dependency order. Orphan adoption and the cleanup after
 * ended instances run first, then the shared cells are made, and the process manager comes last
 * because its options hold closures over those cells. A failure to adopt orphans or to open the
 * instance record is printed to stderr and startup goes on without it.
 */
#include "app/shared_state.hpp"

#include <cstdio>

#include "platform/adopted_reaper.hpp"
#include "platform/ended_instance_cleanup.hpp"
#include "settings/data_dir.hpp"

namespace marplune::app {
namespace {

// Turns a failed open into null, so every user of the record has to test the pointer first.
std::shared_ptr<platform::InstanceRecord> open_instance_record() {
  auto made = platform::InstanceRecord::open(settings::data_dir() / "instances");
  if (made) return std::move(*made);
  std::fprintf(stderr, "marplune: what a killed instance leaves is not cleaned up: %s\n", made.error().text().c_str());
  return nullptr;
}

}  // namespace

SharedState make_shared_state(std::shared_ptr<EventSink> events) {
  // Before the first bee: an orphan of a bee must come to us, not to init. In the program, run()
  // started the reaper already, before anything started a child; a failure is reported here.
  if (auto reaping = platform::reap_adopted_orphans(); !reaping) {
    std::fprintf(stderr, "marplune: orphans of bees are not adopted: %s\n", reaping.error().text().c_str());
  }
  auto instance = open_instance_record();
  if (instance) platform::clean_up_ended_instances(*instance);
  auto port_state = std::make_shared<McpPortState>();
  auto shell_environment = std::make_shared<pty_bridge::ShellEnvironment>();
  process_manager::ProcessManagerOptions options;
  options.events = std::move(events);
  // Loads the cell at each call, so a port stored after this point is still seen.
  options.mcp_port = [port_state] { return port_state->port.load(); };
  options.shell_environment = [shell_environment] { return shell_environment->capture(); };
  options.instance_tag = instance ? instance->tag() : std::string();
  if (instance) {
    // The closure shares ownership, so the record outlives the move below. The start time tells a
    // root from a later process that reuses its pid.
    options.record_root = [instance](const platform::TreeRoot& root) {
      instance->record_root({.pid = root.pid, .start_time = root.start_time});
    };
  }
  // Reads instance_tag, so it must follow the line that sets it.
  options.cgroups = platform::BeeCgroups::open_delegated({}, options.instance_tag);
  return {
      .instance = std::move(instance),
      .process_manager = process_manager::ProcessManager::create(std::move(options)),
      .port_state = port_state,
      .token_tracking = std::make_shared<std::atomic<bool>>(true),
      .shell_environment = shell_environment,
  };
}

}  // namespace marplune::app
