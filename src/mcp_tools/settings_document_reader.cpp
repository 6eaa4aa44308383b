#include "mcp_tools/settings_document_reader.hpp"

#include "common/file_io.hpp"
#include "settings/data_dir.hpp"

namespace marplune::mcp_tools {

std::optional<std::string> SettingsFileReader::read_settings_text() {
  auto text = read_utf8_file(settings::settings_file());
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace marplune::mcp_tools
