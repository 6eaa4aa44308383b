// Reads the settings document for `spawn_bee`'s agent-tool lookup, afresh on every call. Reading
// only: the page owns the document and the tools never write it.
#pragma once

#include <optional>
#include <string>

namespace marplune::mcp_tools {

class SettingsDocumentReader {
 public:
  virtual ~SettingsDocumentReader() = default;
  // The whole document as UTF-8 text, or the default document where none exists yet (nothing has
  // saved a setting, as on a first run); nothing when one exists but is unreadable, not UTF-8, not
  // a regular file or larger than the settings file's bound.
  virtual std::optional<std::string> read_settings_text() = 0;
};

// settings.json in the data folder.
class SettingsFileReader final : public SettingsDocumentReader {
 public:
  std::optional<std::string> read_settings_text() override;
};

}  // namespace marplune::mcp_tools
