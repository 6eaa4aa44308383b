#include "commands/agent_tools/agent_tool_files.hpp"

#include <mutex>

#include "commands/agent_tools/json_text_splice.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"

namespace marplune::commands {
namespace {

// Other tools keep secrets in these files, so one we create is readable by the user alone.
constexpr FileMode kNewToolFileMode{static_cast<std::filesystem::perms>(0600)};

// The MCP server's auto-registration runs on the server's thread while the user's commands run
// on theirs, and both edit .claude.json: without this lock one rename would drop the other's
// change. Edits are short and rare, so one lock for all tool files is enough.
std::mutex& tool_file_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<void> edit_text_file(const std::filesystem::path& file, const ToolFileRules& rules, const TextEdit& edit) {
  std::lock_guard guard(tool_file_lock());

  std::optional<std::string> current;
  if (auto text = read_tool_file(file, rules.max_bytes)) {
    current = std::move(*text);
  } else if (text.error().io_error() != std::errc::no_such_file_or_directory) {
    return fail(text.error());
  }

  if (!current && rules.only_existing) return {};
  auto changed = edit(current);
  if (!changed) return fail(changed.error());
  if (current && *changed == *current) return {};

  if (rules.create_folder && file.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return fail(AppError::io(error));
  }
  return replace_file_atomically(file, *changed, kNewToolFileMode);
}

Result<void> edit_json_file(const std::filesystem::path& file, const JsonFileRules& rules, const JsonEdit& edit) {
  return edit_text_file(file, rules.file, [&](const std::optional<std::string>& current) -> Result<std::string> {
    const std::string_view text = current ? std::string_view(*current) : std::string_view("{}");
    auto parsed = parse_commented_json(text);
    if (!parsed) return fail(rules.invalid_document(parsed.error()));
    if (!parsed->is_object() && !rules.any_top_level) return fail(rules.invalid_document(kNotAnObject));
    Json document = *parsed;
    if (auto changed = edit(document); !changed) return fail(changed.error());
    return splice_json_changes(text, *parsed, document);
  });
}

}  // namespace marplune::commands
