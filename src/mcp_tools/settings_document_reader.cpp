#include "mcp_tools/settings_document_reader.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "common/owned_file_read.hpp"
#include "settings/data_dir.hpp"
#include "settings/default_agent_tools.hpp"
#include "settings/settings_file.hpp"

namespace marplune::mcp_tools {

std::optional<std::string> SettingsFileReader::read_settings_text() {
  const auto file = settings::settings_file();
  // Only a file that is not there at all reads as the defaults, as the settings view shows them; a
  // link to nowhere or a file out of reach is a document that cannot be read.
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0 && errno == ENOENT) return settings::default_settings_document();
  // Read on a tool thread: a pipe in the file's place must not hold it, nor a huge file its memory.
  auto text = read_owned_utf8_file(file, settings::kSettingsFileLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace marplune::mcp_tools
