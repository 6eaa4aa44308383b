// Who is at the other end of a TCP connection on this machine: the user id that owns the peer's
// socket, asked of the kernel by the connection's addresses. It learns, it does not decide: what
// to do with a foreign or unknown user is the caller's choice.
#pragma once

#include <cstdint>

#include "common/app_error.hpp"

namespace marplune::platform {

// The user that created the socket at the other end of `connected_socket`, an accepted or
// connected TCP socket whose peer is on this machine. An error when the kernel cannot name one:
// the peer is not local, its socket is no longer held open by any process, or the socket is not
// TCP. Never blocks.
Result<std::uint32_t> local_peer_user(int connected_socket);

// The user this program runs as, the one its files and processes belong to.
std::uint32_t this_program_user();

}  // namespace marplune::platform
