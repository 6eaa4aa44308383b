// Which local users may use the queen server: only the user the program runs as, since whoever
// connects can run commands as that user and read and type into every bee. Binding to loopback
// keeps other machines out, the host and origin checks keep browsers out; this keeps out the
// other accounts of this machine. It decides and logs; learning the peer's user is the caller's.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "common/app_error.hpp"

namespace marplune::mcp_server {

enum class PeerVerdict { Serve, Refuse };

// Serve only our own user; a peer whose user is not known is refused.
PeerVerdict judge_peer(const Result<std::uint32_t>& peer_user, std::uint32_t own_user);

// The verdict for each new connection, with one warning per refused user (and one for peers
// whose user could not be learned) however often they come back. Safe to call from any thread.
class PeerAdmission {
 public:
  explicit PeerAdmission(std::uint32_t own_user) : own_user_(own_user) {}

  PeerVerdict admit(const Result<std::uint32_t>& peer_user);

 private:
  std::uint32_t own_user_;
  std::mutex mutex_;
  // Nothing stands for the peers whose user is unknown.
  std::set<std::optional<std::uint32_t>> warned_;
};

}  // namespace marplune::mcp_server
