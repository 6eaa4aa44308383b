/*
 * Tries the folders in order and returns the first candidate that is executable and not a
 * directory.
 */
#include "platform/search_path.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace marplune::platform {

std::optional<std::string> find_on_search_path(std::string_view program, std::string_view search_path) {
  if (program.find('/') != std::string_view::npos) return std::string(program);
  std::size_t start = 0;
  // The <= admits a final empty folder: for "/bin:" (size 5), start becomes 5 and tries ".", then
  // 6 ends the loop.
  while (start <= search_path.size()) {
    const auto end = std::min(search_path.find(':', start), search_path.size());
    const std::string folder(search_path.substr(start, end - start));
    const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace marplune::platform
