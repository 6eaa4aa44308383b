#include "commands/agent_tools/codex_config_toml.hpp"

#include "commands/git/git_text.hpp"
#include "common/unicode_text.hpp"

namespace marplune::commands {

std::string remove_toml_table(std::string_view text) {
  std::string result;
  bool skipping = false;
  for (std::string_view line : split_lines(text)) {
    const std::string_view t = trim_white_space(line);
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
