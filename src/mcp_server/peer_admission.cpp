/*
 * Turns the user found behind a new connection into a verdict and logs a refusal only the first
 * time that user is turned away.
 */
#include "mcp_server/peer_admission.hpp"

#include <spdlog/fmt/fmt.h>

#include "common/log.hpp"

namespace marplune::mcp_server {

PeerVerdict judge_peer(const Result<std::uint32_t>& peer_user, std::uint32_t own_user) {
  return peer_user && *peer_user == own_user ? PeerVerdict::Serve : PeerVerdict::Refuse;
}

PeerVerdict PeerAdmission::admit(const Result<std::uint32_t>& peer_user) {
  const auto verdict = judge_peer(peer_user, own_user_);
  if (verdict == PeerVerdict::Serve) return verdict;
  const auto key = peer_user ? std::optional(*peer_user) : std::nullopt;
  {
    std::lock_guard lock(mutex_);
    // The insert reports false for a key already present, so of several threads refusing the same
    // user just one goes on to log. The lock ends with this block, before the message is built.
    if (!warned_.insert(key).second) return verdict;
  }
  log::warn(log::kMcpServer,
            peer_user
                ? fmt::format("Queen MCP server refuses connections from user {}: only its own user ({}) "
                              "may connect",
                              *peer_user, own_user_)
                : "Queen MCP server refuses connections whose user cannot be learned: " + peer_user.error().detail());
  return verdict;
}

}  // namespace marplune::mcp_server
