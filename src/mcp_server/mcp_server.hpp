// The queen's local MCP server: an HTTP listener on 127.0.0.1 with the SSE transport (/sse and
// /message), the plain POST transport (/mcp) and the hook calls (/notify, /rename). I/O runs on a
// small pool of threads; tool work, which may block on spawns and kills, runs on a pool of its
// own so a slow tool never stalls accepts, other sessions or keep-alives. Only connections from
// this program's own user are served; any other is closed unread. The returned object owns both
// pools: destroying it stops the server and joins every thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "common/mcp_port_state.hpp"
#include "mcp_tools/desktop_notifier.hpp"
#include "mcp_tools/settings_document_reader.hpp"
#include "process_manager/bee_operations.hpp"

namespace marplune::mcp_server {

// Every pointer must be set; the server keeps them for as long as it or a connection lives.
struct McpServerDependencies {
  std::shared_ptr<process_manager::BeeOperations> bees;
  std::shared_ptr<EventSink> events;
  std::shared_ptr<mcp_tools::DesktopNotifier> notifier;
  std::shared_ptr<mcp_tools::SettingsDocumentReader> settings;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<Sleeper> sleeper;
  std::shared_ptr<McpPortState> port_state;
  // Writes the server's entry into the agent tools' configuration; called once with the bound
  // port, on the tool pool while the server already serves. Its failures are its own to log.
  std::function<void(std::uint16_t)> register_port;
};

struct McpServerOptions {
  // 0 lets the system choose.
  std::uint16_t port = 0;
  // The origins ("scheme://host[:port]") of the pages whose requests are served: the program's
  // own. Clients that send no Origin are served whatever this holds.
  std::vector<std::string> trusted_origins;
  // A stream that has sent nothing for this long gets a keep-alive comment.
  std::chrono::milliseconds keep_alive_interval{15'000};
  // Time for a request's head and body to arrive, and for an answer to be taken.
  std::chrono::milliseconds request_timeout{15'000};
  // Time a kept-alive connection may wait for its next request. SSE streams are exempt.
  std::chrono::milliseconds idle_timeout{60'000};
  // Connections beyond this are closed as soon as they are accepted.
  std::size_t max_connections = 256;
  // A stream whose client stops reading is dropped once this much waits to be sent.
  std::size_t max_queued_messages = 1024;
  std::size_t max_queued_bytes = 64u << 20;
  // What all streams together may hold waiting; past it the stream furthest behind is dropped.
  // Four full streams' worth: fifty stalled sessions could otherwise pin over three gibibytes.
  std::size_t max_queued_bytes_all_streams = 256u << 20;
  std::size_t io_threads = 2;
  std::size_t tool_threads = 8;
};

class McpServer {
 public:
  virtual ~McpServer() = default;
  virtual std::uint16_t port() const = 0;
  // The number of open SSE sessions.
  virtual std::size_t session_count() const = 0;
};

// Binds, publishes the port in `port_state`, logs, registers and starts serving. Nothing when the
// bind fails: that is logged, the port stays 0 and nothing is registered.
std::unique_ptr<McpServer> start_mcp_server(McpServerDependencies dependencies, McpServerOptions options);

}  // namespace marplune::mcp_server
