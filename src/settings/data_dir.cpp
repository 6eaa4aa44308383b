/*
 * Builds each path from the home folder that the environment names at the moment of the call, so a
 * changed variable moves the data folder and the settings file together.
 */
#include "settings/data_dir.hpp"

#include <cstdlib>

#include "common/file_io.hpp"
#include "common/json.hpp"

namespace marplune::settings {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  // getenv returns null for an unset name, and a std::string must not be built from null, so that
  // test comes first.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::filesystem::path user_home_dir() {
  if (auto profile = environment_text("USERPROFILE")) return *profile;
  if (auto home = environment_text("HOME")) return *home;
  return ".";
}

std::filesystem::path data_dir() { return user_home_dir() / ".marplune"; }

std::filesystem::path settings_file() { return data_dir() / "settings.json"; }

std::string settings_path() { return lossy_utf8(settings_file().string()); }

}  // namespace marplune::settings
