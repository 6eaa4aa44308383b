// Read-change-replace of a file that another program may write at the same time (an agent tool's
// configuration, a project file open in the user's editor). Right before the new text takes the
// file's place, the file is looked at again; when it is no longer the one read (another file in
// its place, or other bytes), the edit starts over from what is there now, so the other program's
// change is never overwritten. What to change is the caller's business.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/app_error.hpp"
#include "common/file_io.hpp"

namespace marplune {

// How often an edit starts over before it gives up: a program that rewrites its file more often
// than an edit takes is writing it continuously, and waiting longer would not help.
inline constexpr int kFileEditAttempts = 5;

struct FileEditRules {
  // A larger file is refused rather than read.
  std::size_t max_bytes = 0;
  FileMode mode;
  // Create the file's folder, with any missing parents, before writing.
  bool create_folder = false;
  // Leave a missing file missing instead of creating it: for edits that only update what exists.
  bool only_existing = false;
  // Refuse a file whose bytes are not UTF-8 (as read_owned_utf8_file does).
  bool require_utf8 = true;
  // Runs after each read, before the check that precedes the rename: empty in the program; tests
  // put another writer of the file here.
  std::function<void()> before_replace;
};

// `text` is the file's content, nullopt when there is no file. The edit changes it in place (so a
// large file is held once) and says whether it changed; an error leaves the file untouched. An
// edit that starts over is called again with the new content.
using FileEdit = std::function<Result<bool>(std::optional<std::string>& text)>;

// Read errors are those of read_owned_utf8_file (a missing file is no error). When the file changed
// under every attempt, nothing is written and the Config error says so.
Result<void> edit_file(const std::filesystem::path& path, const FileEditRules& rules, const FileEdit& edit);

}  // namespace marplune
