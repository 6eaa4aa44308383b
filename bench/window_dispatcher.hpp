// The real command dispatcher for a benchmark that drives the real window: the registry of the
// shared state, the host's events and channels, and the benchmark's own table (the real commands
// plus its reporting ones). Settings, clipboard and shell capture are left out: no bench uses them.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app/shared_state.hpp"
#include "commands/dispatcher.hpp"
#include "desktop/host.hpp"
#include "desktop/page_bridge.hpp"

namespace marplune::bench {

inline std::expected<std::unique_ptr<commands::Dispatcher>, std::string> start_window_dispatcher(
    const desktop::HostPtr& host, const app::SharedState& state, std::shared_ptr<const commands::CommandTable> table) {
  commands::CommandContext context;
  context.process_manager = state.process_manager;
  context.events = host;
  context.resolve_channel = [weak = std::weak_ptr<desktop::Host>(host)](const Json& reference) -> ChannelPtr {
    auto id = desktop::parse_channel_reference(reference);
    auto live = weak.lock();
    return id && live ? live->open_channel(*id) : nullptr;
  };
  return commands::Dispatcher::start(std::move(table), std::move(context));
}

// Runs the window until the page asks it to exit: page commands go to `dispatcher`, `on_ready`
// runs when the page has loaded, every bee is killed on the way out, and the dispatcher is
// stopped before this returns.
inline void run_window(const desktop::HostPtr& host, const app::SharedState& state,
                       std::unique_ptr<commands::Dispatcher>& dispatcher, std::function<void()> on_ready) {
  desktop::Host::Handlers handlers;
  handlers.on_command = [&dispatcher](desktop::PageCall call, desktop::CallResponder respond) {
    dispatcher->submit(std::move(call.command), std::move(call.arguments), std::move(respond));
  };
  handlers.on_ready = std::move(on_ready);
  handlers.on_exit = [&state] { state.process_manager->kill_all(); };
  host->run(std::move(handlers));
  dispatcher.reset();
}

}  // namespace marplune::bench
