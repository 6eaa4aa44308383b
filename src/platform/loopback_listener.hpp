// A listening TCP socket on 127.0.0.1 for the program's own servers.
#pragma once

#include <cstdint>
#include <expected>
#include <system_error>

#include "common/unique_fd.hpp"

namespace marplune::platform {

// Bound to `port` (0: one the system picks) and listening, non-blocking, and close-on-exec from
// the start, so no child spawned meanwhile inherits it. The error is the system's.
std::expected<UniqueFd, std::error_code> listen_on_loopback(std::uint16_t port);

}  // namespace marplune::platform
