// Shows a file or folder in the desktop's file manager. A file is shown selected in its folder
// through the freedesktop FileManager1 D-Bus service where one runs; otherwise its folder opens.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace marplune::platform {

// The error is the system's (or the launcher's) text.
std::expected<void, std::string> show_in_file_manager(const std::filesystem::path& path);

}  // namespace marplune::platform
