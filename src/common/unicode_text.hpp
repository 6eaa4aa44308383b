// The few Unicode rules the core applies to text, backed by ICU: full lower-casing (agent names,
// agent-tool names) and White_Space trimming (log lines, git's output, lines of other tools' files).
// Not a general text library.
#pragma once

#include <string>
#include <string_view>

namespace marplune {

// Full lower-case mapping in the root locale (final sigma and expanding mappings included).
// Invalid UTF-8 becomes U+FFFD.
std::string full_lower_case(std::string_view utf8);

// `utf8` without the Unicode White_Space characters at its start.
std::string_view trim_start_white_space(std::string_view utf8);

// `utf8` without Unicode White_Space at either end. Invalid UTF-8 is never trimmed away.
std::string_view trim_white_space(std::string_view utf8);

}  // namespace marplune
