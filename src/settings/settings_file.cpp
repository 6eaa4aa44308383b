#include "settings/settings_file.hpp"

#include <filesystem>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/owned_file_read.hpp"
#include "settings/data_dir.hpp"

namespace marplune::settings {
namespace {

// The answer to a pipe or a device in the file's place, which would block the read for ever on the
// main loop at start-up, or take a save through a link into the device.
constexpr std::string_view kNotARegularFile = "not a regular file";

std::filesystem::path backup_of(const std::filesystem::path& file) {
  auto backup = file;
  backup += ".bak";
  return backup;
}

// Keeps an unparseable settings file beside the new one before the new one replaces it. One too
// large to read is kept too, copied by the system without passing through our memory.
Result<void> back_up_if_broken(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return {};
  auto existing = read_owned_file(file, kSettingsFileLimit);
  if (existing && parse_json(*existing)) return {};
  const auto backup = backup_of(file);
  if (existing) return replace_file_atomically(backup, *existing);
  std::filesystem::copy_file(file, backup, std::filesystem::copy_options::overwrite_existing, error);
  if (error) return fail(AppError::io(error));
  return {};
}

}  // namespace

void remove_abandoned_settings_saves() {
  remove_abandoned_temp_files(settings_file());
  remove_abandoned_temp_files(backup_of(settings_file()));
}

Result<std::string> load_settings() {
  auto text = read_owned_utf8_file(settings_file(), kSettingsFileLimit);
  if (!text) return fail(AppError::config("Failed to read settings: " + text.error().detail()));
  return text;
}

Result<void> save_settings(std::string_view json) {
  if (auto parsed = parse_json(json); !parsed) return fail(AppError::invalid_input("Invalid JSON: " + parsed.error()));
  const auto file = settings_file();
  if (is_special_file(file)) {
    return fail(AppError::config("Failed to write settings: " + std::string(kNotARegularFile)));
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return fail(AppError::io(error));
  if (auto kept = back_up_if_broken(file); !kept) return kept;
  return replace_file_atomically(file, json);
}

std::uint16_t read_queen_mcp_port() {
  auto text = read_owned_utf8_file(settings_file(), kSettingsFileLimit);
  if (!text) return 0;
  auto document = parse_json(*text);
  if (!document || !document->is_object()) return 0;
  auto member = document->find("queenMcpPort");
  if (member == document->end() || !member->is_number_unsigned()) return 0;
  const auto port = member->get<std::uint64_t>();
  return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

std::string read_locale() {
  auto text = read_owned_utf8_file(settings_file(), kSettingsFileLimit);
  if (!text) return {};
  auto document = parse_json(*text);
  if (!document || !document->is_object()) return {};
  auto member = document->find("locale");
  return member != document->end() && member->is_string() ? member->get<std::string>() : std::string();
}

}  // namespace marplune::settings
