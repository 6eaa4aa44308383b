// The reader thread of one bee, "pty-read-<id>": drains the terminal in chunks of at most 4096
// bytes and hands each to a sink, until the output ends, a read fails, or the Pty it came from is
// released. What happens to a chunk (buffering, forwarding) is the sink's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/app_error.hpp"
#include "platform/pty.hpp"

namespace marplune::pty_bridge {

inline constexpr std::size_t kReadChunkSize = 4096;

using ChunkSink = std::function<void(std::span<const std::uint8_t> chunk)>;

// Starts the detached reader; the error is the system's reason the thread could not start.
std::expected<void, std::string> start_pty_reader(const platform::Pty& pty, const std::string& bee_id, ChunkSink sink);

// The reader's loop, run on the calling thread.
void pty_read_loop(platform::PtyReader reader, const ChunkSink& sink);

}  // namespace marplune::pty_bridge
