// What every connection of one server shares: the tools' services, the session table, the
// options and the executor of the tool pool. Lives as long as the last connection that uses it.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <atomic>

#include "mcp_server/mcp_server.hpp"
#include "mcp_server/session_table.hpp"
#include "mcp_server/stream_backlog.hpp"
#include "mcp_tools/queen_bee_ids.hpp"
#include "mcp_tools/tool_services.hpp"

namespace marplune::mcp_server {

struct McpServerState {
  McpServerState(McpServerDependencies deps, McpServerOptions opts, boost::asio::any_io_executor tool_executor)
      : dependencies(std::move(deps)),
        options(opts),
        bee_ids(*dependencies.clock),
        tools{.bees = *dependencies.bees,
              .events = *dependencies.events,
              .notifier = *dependencies.notifier,
              .settings = *dependencies.settings,
              .bee_ids = bee_ids,
              .sleeper = *dependencies.sleeper},
        backlog(opts.max_queued_bytes_all_streams),
        tool_pool(std::move(tool_executor)) {}

  McpServerDependencies dependencies;
  McpServerOptions options;
  mcp_tools::QueenBeeIdAllocator bee_ids;
  mcp_tools::ToolServices tools;
  SessionTable sessions;
  StreamBacklog backlog;
  boost::asio::any_io_executor tool_pool;
  std::atomic<std::size_t> open_connections{0};
};

}  // namespace marplune::mcp_server
