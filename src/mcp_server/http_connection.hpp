// One accepted TCP connection: reads requests (bounded in size and time), answers the refusals
// at once, hands JSON bodies to the tool pool and writes the answer; or, after GET /sse, turns
// into that session's event stream until the client goes away.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "mcp_server/mcp_server_state.hpp"

namespace marplune::mcp_server {

// Starts serving the socket; the connection keeps itself alive while it has work in flight.
void serve_connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<McpServerState> state);

}  // namespace marplune::mcp_server
