// The port the queen's MCP server is bound to: 0 until it has bound, written once by the server.
#pragma once

#include <atomic>
#include <cstdint>

namespace marplune {

struct McpPortState {
  std::atomic<std::uint16_t> port{0};
};

}  // namespace marplune
