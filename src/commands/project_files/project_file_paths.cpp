/*
 * Scans a path's text from its end for the last real component, then gives its name or the folder
 * before it. The disk is not consulted, so ".." is refused rather than resolved. The returned
 * views point into the caller's text, which must outlive them.
 */
#include "commands/project_files/project_file_paths.hpp"

namespace marplune::commands {
namespace {

struct Component {
  std::size_t begin = 0;
  std::string_view text;
};

// The last component that is neither empty nor ".", or nullopt when there is none.
std::optional<Component> last_real_component(std::string_view path) {
  std::size_t end = path.size();
  // For "a/quab.yml/", the empty piece after the last slash moves end to 10; the next round finds
  // begin 2 and the name "quab.yml".
  while (end > 0) {
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view text = path.substr(begin, end - begin);
    if (!text.empty() && text != ".") return Component{begin, text};
    if (slash == std::string_view::npos) break;
    end = slash;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> last_component(std::string_view path) {
  const auto last = last_real_component(path);
  if (!last || last->text == "..") return std::nullopt;
  return last->text;
}

std::optional<std::string_view> folder_part(std::string_view path) {
  const auto last = last_real_component(path);
  if (!last || last->text == "..") return std::nullopt;
  // "a/./quab.yml" leaves "a/./", which the loop trims to "a"; "/quab.yml" leaves "/", which
  // stays.
  std::string_view folder = path.substr(0, last->begin);
  while ((folder.size() > 1 && folder.ends_with('/')) || folder.ends_with("/.")) folder.remove_suffix(1);
  return folder;
}

bool is_project_file_name(std::string_view name) { return name == "quab.yml" || name == "quab.yaml"; }

}  // namespace marplune::commands
