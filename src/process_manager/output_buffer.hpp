// The newest output bytes of one bee, in order: a ring of fixed capacity, allocated once, whose
// appends drop the oldest bytes in one step instead of shifting. Not synchronised: its owner locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace marplune::process_manager {

// What a terminal pane replays when it is mounted again: enough for a full screen of history.
inline constexpr std::size_t kOutputBufferCapacity = 262144;

class OutputBuffer {
 public:
  explicit OutputBuffer(std::size_t capacity = kOutputBufferCapacity);

  // A chunk at least as large as the capacity leaves only its own last `capacity` bytes.
  void append(std::span<const std::uint8_t> chunk);
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  // The newest min(count, size) bytes, oldest first.
  std::string newest(std::size_t count) const;
  std::string all() const { return newest(size_); }

 private:
  std::size_t capacity_;
  // Left uninitialised: pages are touched only as output arrives, so an idle bee costs little.
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t start_ = 0;
  std::size_t size_ = 0;
};

}  // namespace marplune::process_manager
