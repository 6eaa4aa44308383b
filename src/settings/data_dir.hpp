// Where the program keeps its own files: ".marplune" under the user's home folder. Computed afresh
// at every use; never touches the disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace marplune::settings {

// The value of an environment variable, absent when unset or not valid UTF-8. An empty value is set.
std::optional<std::string> environment_text(const char* name);

// USERPROFILE, else HOME, else "." — the home folder for the data folder and other tools' files.
std::filesystem::path user_home_dir();

std::filesystem::path data_dir();

// "settings.json" in the data folder: the page's settings document, which the settings commands
// load and save and the queen's spawn tool reads.
std::filesystem::path settings_file();

// The settings file's path as text (invalid UTF-8 replaced by U+FFFD).
std::string settings_path();

}  // namespace marplune::settings
