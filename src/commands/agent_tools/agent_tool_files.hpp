// Read-change-write of files that belong to other tools (Claude Code, Gemini, Codex). A missing
// file counts as empty; an existing file that cannot be read, or a JSON file that is not a JSON
// object, is reported and never overwritten. Writes replace the file atomically, keeping its mode
// and any symbolic link, and one process-wide lock keeps two edits from losing each other's
// change. What to change is the caller's business; this module only knows how to get there safely.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_error.hpp"
#include "common/json_fwd.hpp"

namespace marplune::commands {

struct ToolFileRules {
  // Create the file's folder, with any missing parents, before writing.
  bool create_folder = false;
};

// `current` is the file's UTF-8 text, nullopt when the file does not exist; the edit returns the
// new text or an error that leaves the file untouched.
using TextEdit = std::function<Result<std::string>(const std::optional<std::string>& current)>;

Result<void> edit_text_file(const std::filesystem::path& file, const ToolFileRules& rules, const TextEdit& edit);

// The reason given to `invalid_document` for a top level that is not an object.
inline constexpr std::string_view kNotAnObject = "not a JSON object";

struct JsonFileRules {
  ToolFileRules file;
  // The error for an existing file that is not JSON, or whose top level is not an object (unless
  // `any_top_level`); the argument says which ("expected value at line 1..." or "not a JSON object").
  std::function<AppError(std::string_view reason)> invalid_document;
  // Hand a top level of any kind to the edit, which then decides what it can work with, instead
  // of refusing every document that is not an object.
  bool any_top_level = false;
};

// The document is a sorted generic value; a missing file starts as an empty object. The result
// is written back pretty-printed, also when the edit changed nothing.
using JsonEdit = std::function<Result<void>(Json& document)>;

Result<void> edit_json_file(const std::filesystem::path& file, const JsonFileRules& rules, const JsonEdit& edit);

}  // namespace marplune::commands
