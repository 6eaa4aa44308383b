/*
 * Keeps the map from session id to outbox behind a shared mutex: lookups and sends share the lock,
 * while opening, removing and clearing take it exclusively. Entries leaving the map are moved into
 * locals first, so that an outbox is never destroyed under the lock.
 */
#include "mcp_server/session_table.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <mutex>

namespace marplune::mcp_server {

std::optional<std::string> new_session_id() {
  try {
    boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
  } catch (const std::exception&) {
    // The system's random source failed; no session is better than a guessable one.
    return std::nullopt;
  }
}

std::optional<std::string> SessionTable::open(std::shared_ptr<SseOutbox> outbox) {
  // Made before the lock is taken, so drawing random bytes holds up no other session.
  auto session_id = new_session_id();
  if (!session_id) return std::nullopt;
  std::unique_lock lock(mutex_);
  // Checked under the same exclusive lock as the insert; with a limit of 50, the 51st stream gets
  // no id.
  if (sessions_.size() >= limit_) return std::nullopt;
  sessions_.emplace(*session_id, std::move(outbox));
  return session_id;
}

bool SessionTable::remove(const std::string& session_id) {
  std::shared_ptr<SseOutbox> dropped;  // released after the lock, whatever its destructor does
  std::unique_lock lock(mutex_);
  const auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return false;
  dropped = std::move(found->second);
  sessions_.erase(found);
  return true;
}

bool SessionTable::contains(const std::string& session_id) const {
  std::shared_lock lock(mutex_);
  return sessions_.contains(session_id);
}

bool SessionTable::send(const std::string& session_id, std::string compact_json) const {
  std::shared_lock lock(mutex_);
  const auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return false;
  // Runs under the shared lock, so an outbox's send must not call back into this table: open,
  // remove and clear need the lock exclusively and would wait on this very call.
  found->second->send(std::move(compact_json));
  return true;
}

std::size_t SessionTable::size() const {
  std::shared_lock lock(mutex_);
  return sessions_.size();
}

std::size_t SessionTable::clear() {
  // Declared before the lock and therefore destroyed after it: the swap empties the table at once,
  // and the outboxes are released once the mutex is free.
  std::unordered_map<std::string, std::shared_ptr<SseOutbox>> dropped;
  std::unique_lock lock(mutex_);
  dropped.swap(sessions_);
  return dropped.size();
}

}  // namespace marplune::mcp_server
