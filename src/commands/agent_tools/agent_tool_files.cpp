#include "commands/agent_tools/agent_tool_files.hpp"

#include <mutex>

#include "commands/agent_tools/json_text_splice.hpp"
#include "common/json.hpp"

namespace marplune::commands {
namespace {

// Other tools keep secrets in these files, so one we create is readable by the user alone.
constexpr FileMode kNewToolFileMode{static_cast<std::filesystem::perms>(0600)};

// The MCP server's auto-registration runs on a thread of its own while the user's commands run
// on theirs, and both edit .claude.json: the lock keeps our own two edits in turn, so neither
// starts over for the other. Edits are short and rare, so one lock for all tool files is enough.
std::mutex& tool_file_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<void> edit_text_file(const std::filesystem::path& file, const ToolFileRules& rules, const TextEdit& edit) {
  std::lock_guard guard(tool_file_lock());
  const FileEditRules edit_rules{.max_bytes = static_cast<std::size_t>(rules.max_bytes),
                                 .mode = kNewToolFileMode,
                                 .create_folder = rules.create_folder,
                                 .only_existing = rules.only_existing,
                                 .require_utf8 = true,
                                 .before_replace = rules.before_replace};
  auto done = edit_file(file, edit_rules, edit);
  if (!done) return fail(describe_tool_read_error(file, rules.max_bytes, done.error()));
  return {};
}

Result<void> edit_json_file(const std::filesystem::path& file, const JsonFileRules& rules, const JsonEdit& edit) {
  return edit_text_file(file, rules.file, [&](std::optional<std::string>& current) -> Result<bool> {
    const bool existed = current.has_value();
    if (!existed) current = "{}";
    auto before = parse_json_members(*current, rules.members);
    if (!before) return fail(rules.invalid_document(before.error()));
    if (!before->is_object() && !rules.any_top_level) return fail(rules.invalid_document(kNotAnObject));
    Json after = *before;
    if (auto changed = edit(after); !changed) return fail(changed.error());
    return splice_json_changes(*current, *before, after) || !existed;
  });
}

}  // namespace marplune::commands
