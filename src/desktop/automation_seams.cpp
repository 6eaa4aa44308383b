#include "desktop/automation_seams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/unique_fd.hpp"

namespace marplune::desktop {
namespace {

std::optional<std::filesystem::path> path_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

AutomationSeams automation_seams_from_environment() {
  return {path_variable("MARPLUNE_AUTOMATION_PICKS"), path_variable("MARPLUNE_AUTOMATION_NOTIFICATIONS")};
}

std::optional<std::vector<std::string>> scripted_pick(const std::filesystem::path& file) {
  auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  std::vector<std::string> paths;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) paths.push_back(std::move(line));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::expected<void, std::string> RecordingNotifier::show(const std::string& title, const std::string& body) {
  const std::string line = to_compact(Json{{"title", title}, {"body", body}}) + "\n";
  UniqueFd fd(::open(record_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  // One write of a short line to a file opened for appending lands whole.
  if (!fd || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return std::unexpected("the notification record " + record_.string() + " could not be written");
  }
  return {};
}

}  // namespace marplune::desktop
