// Path rules of the project-file commands, on path text as the page sends it. Only "/" separates
// components here; a backslash is an ordinary character of a Linux file name. Empty components
// and "." components are not components, so "a/quab.yml/" still ends in "quab.yml".
#pragma once

#include <optional>
#include <string_view>

namespace marplune::commands {

// The last component when it is a name (not "..", not a root, not absent).
std::optional<std::string_view> last_component(std::string_view path);

// Everything before the last component, without trailing separators; "/" for a name directly
// under the root, "" for a bare name. nullopt when the path has no last component.
std::optional<std::string_view> folder_part(std::string_view path);

// "quab.yml" or "quab.yaml", byte for byte: letter case and blanks count.
bool is_project_file_name(std::string_view name);

}  // namespace marplune::commands
