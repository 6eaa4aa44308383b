/*
 * Keeps a running total of the waiting bytes beside each stream's own count, and both change
 * together under one mutex. A stream joins, reports bytes as they are queued and sent, and leaves;
 * going over the budget removes the stream with the most waiting.
 */
#include "mcp_server/stream_backlog.hpp"

#include <algorithm>

namespace marplune::mcp_server {

StreamBacklog::StreamId StreamBacklog::join(std::function<void()> drop) {
  std::lock_guard lock(mutex_);
  const StreamId id = next_id_++;
  streams_.emplace(id, Stream{0, std::move(drop)});
  return id;
}

void StreamBacklog::leave(StreamId stream) {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(stream);
  // A stream dropped earlier is no longer here and its bytes are already off the total, so leaving
  // afterwards must not subtract them again.
  if (found == streams_.end()) return;
  total_ -= found->second.waiting;
  streams_.erase(found);
}

void StreamBacklog::queued(StreamId stream, std::size_t bytes) {
  std::function<void()> drop;
  {
    std::lock_guard lock(mutex_);
    const auto found = streams_.find(stream);
    if (found == streams_.end()) return;
    found->second.waiting += bytes;
    total_ += bytes;
    // Exactly at the budget is still allowed. With a budget of 100 and streams at 60 and 30,
    // queuing 20 on the second makes 110; the first is dropped and 50 remain.
    if (total_ <= budget_) return;
    // One drop always suffices: the sum fitted before, and the stream furthest behind holds at
    // least the bytes just queued.
    const auto furthest_behind =
        std::ranges::max_element(streams_, {}, [](const auto& entry) { return entry.second.waiting; });
    total_ -= furthest_behind->second.waiting;
    drop = std::move(furthest_behind->second.drop);
    streams_.erase(furthest_behind);
  }
  // Called with the mutex released, so the callback may itself call leave without deadlock.
  drop();
}

void StreamBacklog::sent(StreamId stream, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  const auto found = streams_.find(stream);
  if (found == streams_.end()) return;
  // The bytes must have been reported through queued before; these counts are unsigned and would
  // wrap below zero.
  found->second.waiting -= bytes;
  total_ -= bytes;
}

}  // namespace marplune::mcp_server
