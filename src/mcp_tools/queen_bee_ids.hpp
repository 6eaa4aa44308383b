// Ids of the bees that the queen starts: "queen/" + slug of the name + "-" + milliseconds. The
// allocator keeps ids unique even when two spawns share a name and a millisecond; the slug and
// the case folding follow Unicode (ICU), not ASCII.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/clock.hpp"

namespace marplune::mcp_tools {

inline constexpr std::string_view kQueenBeeIdPrefix = "queen/";

bool is_queen_bee_id(std::string_view bee_id);

// One character per character of `name`: letters (Alphabetic), numbers (Nd, Nl, No) and "-" stay,
// everything else becomes "_". `name` is UTF-8; a byte that is not is replaced by "_".
std::string bee_id_slug(std::string_view name);

class QueenBeeIdAllocator {
 public:
  explicit QueenBeeIdAllocator(const Clock& clock) : clock_(clock) {}

  // The millisecond part is the wall clock (0 before the epoch), raised to one past the last id
  // issued when the clock has not moved on, so a later spawn never replaces an earlier one.
  std::string next_id(std::string_view name);

 private:
  const Clock& clock_;
  std::mutex mutex_;
  std::int64_t last_millis_ = -1;
};

}  // namespace marplune::mcp_tools
