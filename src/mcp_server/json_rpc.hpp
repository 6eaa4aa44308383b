// Turns one parsed MCP message into its JSON-RPC 2.0 reply, or into nothing for a message without
// an id. Stateless: no handshake is tracked and both transports share it. Sockets, sessions and
// status codes are the transports' business, not this module's.
#pragma once

#include <optional>
#include <string_view>

#include "common/json_fwd.hpp"
#include "mcp_tools/tool_services.hpp"

namespace marplune::mcp_server {

inline constexpr std::string_view kProtocolVersion = "2024-11-05";
inline constexpr std::string_view kServerName = "marplune-queen";
// The program's release version, as the server introduces itself to clients.
inline constexpr std::string_view kServerVersion = "0.15.2";

// A "tools/call" runs its tool on the calling thread even when no reply will be sent.
std::optional<Json> handle_mcp_request(mcp_tools::ToolServices& services, const Json& request);

// True only for a "tools/call" of a tool that may block (a spawn, a kill, a notification): the
// transports run those off their I/O threads and answer everything else at once.
bool mcp_request_may_block(const Json& request);

}  // namespace marplune::mcp_server
