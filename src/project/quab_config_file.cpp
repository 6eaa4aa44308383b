// QuabConfig from a project file on disk.
#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/owned_file_read.hpp"
#include "project/bee_config.hpp"
#include "project/quab_yaml.hpp"

namespace marplune::project {

Result<QuabConfig> QuabConfig::load_file(const std::filesystem::path& path) {
  const std::string shown = lossy_utf8(path.string());
  // A cloned project may hold a link to /dev/zero, say, or a FIFO, in the file's place.
  auto text = read_owned_utf8_file(path, kProjectFileLimit);
  if (!text) return fail(AppError::config("Failed to read " + shown + ": " + text.error().detail()));
  auto config = parse_quab_yaml(*text);
  if (!config) return fail(AppError::config("Failed to parse YAML: " + config.error()));
  return std::move(*config);
}

}  // namespace marplune::project
