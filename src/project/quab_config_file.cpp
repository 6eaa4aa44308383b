// QuabConfig from a project file on disk.
#include "common/file_io.hpp"
#include "project/bee_config.hpp"
#include "project/quab_yaml.hpp"

namespace marplune::project {
namespace {

// A pipe or a device standing in for the file (a link to /dev/zero in a cloned project, say)
// would block the reader or feed it for ever. Folders are left to the read, which names them.
bool is_special_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  return !error && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory;
}

}  // namespace

Result<QuabConfig> QuabConfig::load_file(const std::filesystem::path& path) {
  const std::string shown = lossy_utf8(path.string());
  if (is_special_file(path)) return fail(AppError::config("Failed to read " + shown + ": not a regular file"));
  auto text = read_utf8_file(path);
  if (!text) return fail(AppError::config("Failed to read " + shown + ": " + text.error().detail()));
  auto config = parse_quab_yaml(*text);
  if (!config) return fail(AppError::config("Failed to parse YAML: " + config.error()));
  return std::move(*config);
}

}  // namespace marplune::project
