// The open SSE sessions: session id (a random UUID) to the sending end of that session's stream.
// At most `limit` sessions; the limit check and the insert are one critical section, so streams
// opened at the same moment can never overshoot it. No lock here is held while anything waits.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace marplune::mcp_server {

inline constexpr std::size_t kMaxSseSessions = 50;

// The sending end of one session's queue. Sending never waits; a message for a stream that has
// gone is dropped.
class SseOutbox {
 public:
  virtual ~SseOutbox() = default;
  virtual void send(std::string compact_json) = 0;
};

class SessionTable {
 public:
  explicit SessionTable(std::size_t limit = kMaxSseSessions) : limit_(limit) {}

  // The new session's id, or nothing when the table is full or no random id could be made.
  std::optional<std::string> open(std::shared_ptr<SseOutbox> outbox);
  // True when the id was present.
  bool remove(const std::string& session_id);
  bool contains(const std::string& session_id) const;
  // Queues the message for the session; false when the session is not (or no longer) open.
  bool send(const std::string& session_id, std::string compact_json) const;
  std::size_t size() const;
  // Drops every entry (the owner's shutdown), returning how many there were.
  std::size_t clear();

 private:
  const std::size_t limit_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<SseOutbox>> sessions_;
};

// 36 characters, lower-case hexadecimal in groups of 8-4-4-4-12, from the system's random source.
std::optional<std::string> new_session_id();

}  // namespace marplune::mcp_server
