// The bytes waiting to be sent on all SSE streams together. Each stream's own limit stops one
// client that does not read; this bounds their sum, so that many stalled clients cannot together
// pin gigabytes. Past the budget the stream furthest behind is dropped. It knows no sockets: a
// stream is a number and a way to drop it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace marplune::mcp_server {

class StreamBacklog {
 public:
  using StreamId = std::uint64_t;

  explicit StreamBacklog(std::size_t budget) : budget_(budget) {}

  // `drop` runs at most once, on the thread that went over the budget and outside this object's
  // lock; it must not wait. A dropped stream is forgotten here at once.
  StreamId join(std::function<void()> drop);
  void leave(StreamId stream);
  // Bytes queued on a stream; over the budget, the stream with the most waiting is dropped.
  // Unknown (left or dropped) streams are ignored.
  void queued(StreamId stream, std::size_t bytes);
  void sent(StreamId stream, std::size_t bytes);

 private:
  struct Stream {
    std::size_t waiting = 0;
    std::function<void()> drop;
  };

  const std::size_t budget_;
  std::mutex mutex_;
  std::unordered_map<StreamId, Stream> streams_;
  StreamId next_id_ = 1;
  std::size_t total_ = 0;
};

}  // namespace marplune::mcp_server
