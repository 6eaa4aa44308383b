/*
 * Builds bee ids from a fixed prefix, a slug of the bee's name and a number taken from the clock.
 * The slug may be the same for different names; the number is what keeps one allocator's ids
 * apart.
 */
#include "mcp_tools/queen_bee_ids.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace marplune::mcp_tools {
namespace {

// Letters and digits of every script stay, as do number signs such as "²"; blanks, punctuation and
// symbols do not.
bool stays_in_slug(UChar32 c) {
  if (c == '-') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}  // namespace

bool is_queen_bee_id(std::string_view bee_id) { return bee_id.starts_with(kQueenBeeIdPrefix); }

std::string bee_id_slug(std::string_view name) {
  std::string slug;
  slug.reserve(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c = 0;
    // Moves offset past one whole character and makes c negative for malformed UTF-8, which then
    // becomes "_". Copying the original bytes keeps multi-byte letters intact: "Ré 2!" gives
    // "Ré_2_".
    U8_NEXT(bytes, offset, length, c);
    if (c >= 0 && stays_in_slug(c)) {
      slug.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    } else {
      slug += '_';
    }
  }
  return slug;
}

std::string QueenBeeIdAllocator::next_id(std::string_view name) {
  std::int64_t millis = std::max<std::int64_t>(clock_.wall_millis(), 0);
  {
    std::lock_guard lock(mutex_);
    // Strictly increasing even if the clock stands still or steps back: readings of 1000, 1000 and
    // 990 give 1000, 1001 and 1002. The read and the update share one lock, so two threads cannot
    // get the same number.
    millis = std::max(millis, last_millis_ + 1);
    last_millis_ = millis;
  }
  return std::string(kQueenBeeIdPrefix) + bee_id_slug(name) + "-" + std::to_string(millis);
}

}  // namespace marplune::mcp_tools
