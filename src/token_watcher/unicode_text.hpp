// The few Unicode rules the token watcher needs, backed by ICU: full lower-casing for matching
// agent names and White_Space trimming for log lines. Not a general text library.
#pragma once

#include <string>
#include <string_view>

namespace marplune::token_watcher {

// Full lower-case mapping in the root locale (final sigma and expanding mappings included).
// Invalid UTF-8 becomes U+FFFD.
std::string to_lower_full(std::string_view utf8);

// `utf8` without the Unicode White_Space characters at its start.
std::string_view trim_start_white_space(std::string_view utf8);

// `utf8` without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace marplune::token_watcher
