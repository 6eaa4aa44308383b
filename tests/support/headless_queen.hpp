// The queen's real MCP server over the real bee registry, wired as the desktop wires it but with
// no window: the caller chooses where events and notifications go, and no settings file is read.
// For the programs that serve it to outside clients (the interop server, the throughput
// benchmark's child) until SIGTERM or SIGINT; leaving kills every bee it started.
#pragma once

#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "common/mcp_port_state.hpp"
#include "mcp_server/mcp_server.hpp"
#include "mcp_tools/desktop_notifier.hpp"
#include "process_manager/process_manager.hpp"
#include "support/silent_services.hpp"

namespace marplune::testing {

struct HeadlessQueen {
  std::shared_ptr<EventSink> events;
  std::shared_ptr<mcp_tools::DesktopNotifier> notifier;
  mcp_server::McpServerOptions options = {};
  // Told the bound port once, before the process waits for its stop signal.
  std::function<void(std::uint16_t)> announce_port;
};

// Serves until SIGTERM or SIGINT and returns the process's exit status: 0, or 1 when the bind fails.
inline int serve_headless_queen(HeadlessQueen queen) {
  // Blocked before any thread starts, so only sigwait below ever takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  auto port_state = std::make_shared<McpPortState>();
  auto sleeper = std::make_shared<ThreadSleeper>();
  auto bees = process_manager::ProcessManager::create({
      .events = queen.events,
      .sleeper = sleeper,
      .mcp_port = [port_state] { return port_state->port.load(std::memory_order_relaxed); },
      .shell_environment = nullptr,
      .cgroups = platform::BeeCgroups::open_delegated(),
  });
  auto server = mcp_server::start_mcp_server(
      {
          .bees = bees,
          .events = queen.events,
          .notifier = queen.notifier,
          .settings = std::make_shared<NoSettings>(),
          .clock = std::make_shared<SystemClock>(),
          .sleeper = sleeper,
          .port_state = port_state,
          .register_port = nullptr,
      },
      queen.options);
  if (!server) {
    std::cerr << "the server could not bind" << std::endl;
    return 1;
  }
  queen.announce_port(port_state->port.load());
  int signal = 0;
  sigwait(&stop_signals, &signal);
  server.reset();
  return 0;
}

}  // namespace marplune::testing
