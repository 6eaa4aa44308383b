// A user's Codex config.toml with the program's table put in and taken out. Besides not crashing,
// the edit must keep its promises on any text it accepts: exactly one table of the entry naming the
// port, a second edit that changes nothing, and a removal that leaves no entry in any form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/agent_tools/codex_config_toml.hpp"
#include "commands/agent_tools/toml_statements.hpp"

using namespace marplune::commands;

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

std::size_t entry_headers(std::string_view text) {
  const auto statements = scan_toml_statements(text);
  require(statements.has_value());
  std::size_t count = 0;
  for (const auto& statement : *statements) {
    if (statement.kind == TomlStatement::Kind::Table && statement.path.size() >= 2 &&
        statement.path[0] == "mcp_servers" && statement.path[1] == "marplune") {
      ++count;
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto added = set_codex_table(text, 4242)) {
    require(entry_headers(*added) == 1);
    require(codex_entry_url(*added) == codex_mcp_url(4242));
    require(set_codex_table(*added, 4242) == *added);
    const auto removed = set_codex_table(*added, std::nullopt);
    require(removed.has_value() && !has_codex_entry(*removed) && entry_headers(*removed) == 0);
  }
  if (const auto removed = set_codex_table(text, std::nullopt)) {
    require(!has_codex_entry(*removed));
  }
  return 0;
}
