/*
 * Builds the text of single SSE events; the blank line ending each one is what makes the client
 * dispatch it.
 */
#include "mcp_server/sse_events.hpp"

namespace marplune::mcp_server {

std::string sse_endpoint_event(std::string_view session_id) {
  return "event: endpoint\ndata: /message?sessionId=" + std::string(session_id) + "\n\n";
}

std::string sse_message_event(std::string_view compact_json) {
  return "event: message\ndata: " + std::string(compact_json) + "\n\n";
}

}  // namespace marplune::mcp_server
