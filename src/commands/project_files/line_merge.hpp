// Three-way merge of texts line by line, as version control merges a file that two people
// changed: what `ours` changed from `base` and what `theirs` changed from it are both kept, as long
// as they touch different lines. Pure text in, text out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marplune::commands {

// The merged text, or nullopt where both sides changed the same lines differently (or the texts
// are too long to compare here). A line keeps its own line break.
std::optional<std::string> merge_lines(std::string_view base, std::string_view ours, std::string_view theirs);

}  // namespace marplune::commands
