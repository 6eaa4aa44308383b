// Which project file the watcher watches, and the path pieces it compares. Pure path logic
// apart from the existence checks of `resolve_config_path`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace marplune::file_watcher {

// The path itself when it is absolute and exists, else `path` under the current folder, else
// under the current folder's parent, when that exists. Nothing otherwise, or when the current
// folder is not known.
std::optional<std::filesystem::path> resolve_config_path(const std::filesystem::path& path);
std::optional<std::filesystem::path> resolve_config_path(const std::filesystem::path& path,
                                                         const std::optional<std::filesystem::path>& current_folder);

// The final name of `path` ("quab.yml" for "a/quab.yml/" and "a/quab.yml/."); nothing when it
// ends in a root or "..", or is empty.
std::optional<std::string> last_component(const std::filesystem::path& path);

// The folder holding `path`: the empty path for a bare name (meaning the current folder),
// nothing for a root or the empty path.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path);

}  // namespace marplune::file_watcher
