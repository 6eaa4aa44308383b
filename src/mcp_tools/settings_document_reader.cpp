#include "mcp_tools/settings_document_reader.hpp"

#include "common/owned_file_read.hpp"
#include "settings/data_dir.hpp"
#include "settings/settings_file.hpp"

namespace marplune::mcp_tools {

std::optional<std::string> SettingsFileReader::read_settings_text() {
  // Read on a tool thread: a pipe in the file's place must not hold it, nor a huge file its memory.
  auto text = read_owned_utf8_file(settings::settings_file(), settings::kSettingsFileLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace marplune::mcp_tools
