#include "commands/codex_config_toml.hpp"

#include <vector>

namespace marplune::commands {
namespace {

constexpr std::string_view kBlanks = " \t\n\r\f\v";

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

// Lines split at each line feed, a carriage return before it dropped; a last line without a line
// feed is still a line, and empty text has none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace

std::string remove_toml_table(std::string_view text) {
  std::string result;
  bool skipping = false;
  for (std::string_view line : split_lines(text)) {
    const std::string_view t = trimmed(line);
    if (t == kCodexTableHeader) {
      skipping = true;
    } else if (skipping && (t.empty() || !t.starts_with('['))) {
      // A key, blank or comment line of the removed table.
    } else {
      result.append(line);
      result.push_back('\n');
      skipping = false;
    }
  }
  while (result.ends_with("\n\n")) result.pop_back();
  return result;
}

std::string codex_mcp_table(std::uint16_t port) {
  return "\n" + std::string(kCodexTableHeader) + "\nurl = \"http://localhost:" + std::to_string(port) + "/mcp\"\n";
}

}  // namespace marplune::commands
