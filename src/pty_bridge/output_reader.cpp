/*
 * Moves terminal output from a reader to a sink on a detached thread of its own.
 */
#include "pty_bridge/output_reader.hpp"

#include <array>
#include <memory>

#include "common/named_thread.hpp"

namespace marplune::pty_bridge {

void pty_read_loop(platform::PtyReader reader, const ChunkSink& sink) {
  std::array<std::uint8_t, kReadChunkSize> buffer;
  while (true) {
    const auto count = reader.read(buffer);
    if (!count || *count == 0) return;
    // The span points into the buffer that the next read overwrites, so a sink must copy what it
    // keeps.
    sink(std::span<const std::uint8_t>(buffer.data(), *count));
  }
}

std::expected<void, std::string> start_pty_reader(const platform::Pty& pty, const std::string& bee_id, ChunkSink sink) {
  // Mutable, because the loop takes the reader by move.
  auto thread = start_named_thread("pty-read-" + bee_id, [reader = pty.reader(), sink = std::move(sink)]() mutable {
    pty_read_loop(std::move(reader), sink);
  });
  if (!thread) return std::unexpected(thread.error());
  thread->detach();
  return {};
}

}  // namespace marplune::pty_bridge
