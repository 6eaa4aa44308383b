/*
 * Looks through the folder for a renderD entry that this user may both read and write, stopping at
 * the first.
 */
#include "desktop/render_node.hpp"

#include <unistd.h>

#include <system_error>

namespace marplune::desktop {

bool has_usable_render_node(const std::filesystem::path& dri_folder) {
  // With an error code nothing is thrown: a missing folder ends the loop and gives false.
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (!entry->path().filename().string().starts_with("renderD")) continue;
    if (::access(entry->path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace marplune::desktop
