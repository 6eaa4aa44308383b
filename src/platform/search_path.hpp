// Finding a program on a search path the way the operating system's own lookup does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marplune::platform {

// Looks `program` up on a search path given as "dir:dir:..." (an empty entry is the current
// folder); a name with a "/" in it is taken as it stands. nullopt when it is on none of them.
std::optional<std::string> find_on_search_path(std::string_view program, std::string_view search_path);

}  // namespace marplune::platform
