// A user's Codex config.toml with the program's table taken out and put back. Besides not
// crashing, the edit must keep its promises on any text: no copy of the table survives, the text
// ends without empty lines, and taking out a table just put back leaves what was there before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/agent_tools/codex_config_toml.hpp"

using namespace marplune::commands;

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// A line that is the header once the blanks around it are gone.
bool has_table_header(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  for (std::size_t start = 0; start < text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    const auto line = text.substr(start, end - start);
    const auto first = line.find_first_not_of(kBlanks);
    if (first != std::string_view::npos &&
        line.substr(first, line.find_last_not_of(kBlanks) - first + 1) == kCodexTableHeader) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string removed = remove_toml_table(text);
  require(!has_table_header(removed));
  require(!removed.ends_with("\n\n"));
  // The blank line that opens the table stays only when nothing stood before it.
  require(remove_toml_table(removed + codex_mcp_table(4242)) == (removed.empty() ? "\n" : remove_toml_table(removed)));
  return 0;
}
