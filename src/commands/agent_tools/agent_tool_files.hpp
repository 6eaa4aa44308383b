// Read-change-write of files that belong to other tools (Claude Code, Gemini, Codex). A missing
// file counts as empty; an existing file that cannot be read (not a regular file, too large, not
// UTF-8), or a JSON file that is not a JSON object, is reported and never overwritten. A JSON
// file's text changes only where its value did. Writes replace the file atomically, keeping its
// mode and any symbolic link; a change the tool itself makes meanwhile is never overwritten
// (common/file_edit.hpp), and one process-wide lock keeps two edits of ours from racing. What to
// change is the caller's business; this module only knows how to get there safely.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/agent_tools/tool_file_read.hpp"
#include "common/app_error.hpp"
#include "common/file_edit.hpp"
#include "common/json_fwd.hpp"

namespace marplune::commands {

struct ToolFileRules {
  // Create the file's folder, with any missing parents, before writing.
  bool create_folder = false;
  // A larger file is refused rather than read (tool_file_read.hpp says why each bound).
  std::uint64_t max_bytes = kMaxToolJsonBytes;
  // Leave a missing file missing instead of creating it: for edits that only update what exists.
  bool only_existing = false;
  // FileEditRules::before_replace.
  std::function<void()> before_replace;
};

// `current` is the file's UTF-8 text, nullopt when the file does not exist; the edit changes it in
// place and says whether it did, or returns an error that leaves the file untouched. It may run
// more than once, each time on the file as it is then. An unchanged file is not written again.
using TextEdit = FileEdit;

Result<void> edit_text_file(const std::filesystem::path& file, const ToolFileRules& rules, const TextEdit& edit);

// The reason given to `invalid_document` for a top level that is not an object.
inline constexpr std::string_view kNotAnObject = "not a JSON object";

struct JsonFileRules {
  ToolFileRules file;
  // The top-level members the edit reads and changes; the document it is handed holds only these.
  std::vector<std::string> members;
  // The error for an existing file that is not JSON, or whose top level is not an object (unless
  // `any_top_level`); the argument says which ("not valid JSON at line 1, column 3" or "not a JSON
  // object"). Comments (// and /* */) are JSON here: Gemini accepts them in its settings.
  std::function<AppError(std::string_view reason)> invalid_document;
  // Hand a top level of any kind to the edit, which then decides what it can work with, instead
  // of refusing every document that is not an object.
  bool any_top_level = false;
};

// The document is a generic value: for an object, one holding only the members named in the rules
// (parse_json_members); a missing file starts as an empty object. The file is written back with
// only the members the edit changed rewritten (json_text_splice.hpp); a missing file is created
// also when the edit changed nothing.
using JsonEdit = std::function<Result<void>(Json& document)>;

Result<void> edit_json_file(const std::filesystem::path& file, const JsonFileRules& rules, const JsonEdit& edit);

}  // namespace marplune::commands
