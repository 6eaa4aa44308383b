// The wire form of the SSE stream's three kinds of event. No event carries an id or a retry field.
#pragma once

#include <string>
#include <string_view>

namespace marplune::mcp_server {

inline constexpr std::string_view kSseKeepAlive = ":\n\n";

std::string sse_endpoint_event(std::string_view session_id);
// `compact_json` is one line: compact JSON has no line breaks outside strings.
std::string sse_message_event(std::string_view compact_json);

}  // namespace marplune::mcp_server
