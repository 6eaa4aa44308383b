// An agent tool's JSON file (with comments) edited in its own text. Besides not crashing, the
// spliced text must read back as exactly the edited value, for a member put in, replaced and taken
// out again at two depths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/agent_tools/json_text_splice.hpp"
#include "common/json.hpp"

using namespace marplune;
using namespace marplune::commands;

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// Splices `after` into `text` (whose value is `before`) and checks what comes back.
std::string spliced(std::string text, const Json& before, const Json& after) {
  splice_json_changes(text, before, after);
  const auto reread = parse_commented_json(text);
  require(reread.has_value() && *reread == after);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto before = parse_commented_json(text);
  if (!before || !before->is_object()) return 0;
  Json added = *before;
  added["mcpServers"] =
      added.contains("mcpServers") && added["mcpServers"].is_object() ? added["mcpServers"] : Json::object();
  added["mcpServers"]["marplune"] = Json{{"type", "sse"}, {"url", "http://localhost:4242/sse"}};
  const std::string with_entry = spliced(text, *before, added);
  Json removed = added;
  removed["mcpServers"].erase("marplune");
  spliced(with_entry, added, removed);
  Json emptied = *before;
  if (!emptied.empty()) emptied.erase(emptied.begin());
  spliced(text, *before, emptied);
  return 0;
}
