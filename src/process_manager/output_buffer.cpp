/*
 * Keeps the newest bytes in a ring described by the oldest byte's index and a length. The write
 * position is derived from both, so appending and reading each take at most two copies, split
 * where the storage ends.
 */
#include "process_manager/output_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace marplune::process_manager {

OutputBuffer::OutputBuffer(std::size_t capacity)
    : capacity_(capacity), storage_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)) {}

void OutputBuffer::append(std::span<const std::uint8_t> chunk) {
  if (capacity_ == 0) return;
  if (chunk.size() >= capacity_) {
    std::memcpy(storage_.get(), chunk.data() + (chunk.size() - capacity_), capacity_);
    start_ = 0;
    size_ = capacity_;
    return;
  }
  if (size_ + chunk.size() > capacity_) {
    // With capacity 8, start_ 2 and size_ 5, a chunk of 4 drops 1: start_ 3, size_ 4, end 7, so 1
    // byte goes last and 3 wrap to the front.
    const std::size_t dropped = size_ + chunk.size() - capacity_;
    start_ = (start_ + dropped) % capacity_;
    size_ -= dropped;
  }
  const std::size_t end = (start_ + size_) % capacity_;
  const std::size_t first = std::min(chunk.size(), capacity_ - end);
  std::memcpy(storage_.get() + end, chunk.data(), first);
  std::memcpy(storage_.get(), chunk.data() + first, chunk.size() - first);
  size_ += chunk.size();
}

std::string OutputBuffer::newest(std::size_t count) const {
  count = std::min(count, size_);
  // Also keeps a zero capacity away from the modulo below.
  if (count == 0) return {};
  std::string result(count, '\0');
  const std::size_t from = (start_ + size_ - count) % capacity_;
  const std::size_t first = std::min(count, capacity_ - from);
  std::memcpy(result.data(), storage_.get() + from, first);
  std::memcpy(result.data() + first, storage_.get(), count - first);
  return result;
}

}  // namespace marplune::process_manager
