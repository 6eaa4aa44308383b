/*
 * Finds the project file by probing the disk, and splits paths into a last name and a parent
 * folder without touching it. Both splitters work on the same cleaned component list, so they
 * agree on what counts as the final name.
 */
#include "file_watcher/config_path.hpp"

#include <vector>

namespace marplune::file_watcher {
namespace {

// The components that name something: no empty name left by a trailing separator, and no "."
// except a leading one.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& component : path) {
    if (component.empty()) continue;
    if (component == "." && !out.empty()) continue;
    out.push_back(component);
  }
  return out;
}

// On Linux the root is the component "/", which names no file and has no parent here.
bool is_root(const std::filesystem::path& component) { return component.has_root_directory(); }

bool entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::optional<std::filesystem::path> resolve_config_path(const std::filesystem::path& path,
                                                         const std::optional<std::filesystem::path>& current_folder) {
  // A missing absolute path falls through harmlessly: joining it to a folder yields the absolute
  // path again, so the later probes fail too.
  if (path.is_absolute() && entry_exists(path)) return path;
  if (!current_folder) return std::nullopt;
  if (auto here = *current_folder / path; entry_exists(here)) return here;
  // A root folder is its own parent, so looking there again would repeat the probe above.
  if (current_folder->has_relative_path()) {
    if (auto above = current_folder->parent_path() / path; entry_exists(above)) return above;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> resolve_config_path(const std::filesystem::path& path) {
  std::error_code error;
  auto current = std::filesystem::current_path(error);
  return resolve_config_path(path, error ? std::nullopt : std::optional(std::move(current)));
}

std::optional<std::string> last_component(const std::filesystem::path& path) {
  const auto parts = components(path);
  if (parts.empty() || is_root(parts.back()) || parts.back() == ".." || parts.back() == ".") return std::nullopt;
  return parts.back().string();
}

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
  const auto parts = components(path);
  if (parts.empty() || is_root(parts.back())) return std::nullopt;
  std::filesystem::path parent;
  // Joins all but the last component: "a/b/quab.yml/" gives "a/b", and "quab.yml" gives the empty
  // path.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent /= parts[i];
  return parent;
}

}  // namespace marplune::file_watcher
