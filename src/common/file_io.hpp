// Whole-file reads and atomic replacement. A replaced file never exists half-written: the new text
// goes to a uniquely named temporary file in the same folder, is flushed to disk and then renamed
// over the old one, which keeps its permission bits unless told otherwise; a symbolic link is
// followed so the link itself survives. The writer holds a lock on its temporary file until the
// rename, so a temporary file nobody holds is the leftover of a writer that died mid-save.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/app_error.hpp"

namespace marplune {

Result<std::string> read_whole_file(const std::filesystem::path& path);
// Reads an open file from where it stands to its end. Once more than `max_bytes` have come, it
// stops and refuses with the Invalid input error "larger than <max_bytes> bytes".
// `expected_bytes` (the size the file showed) is room reserved up front, with some to spare for an
// edit, so the text is built in one piece of memory instead of doubling its way there.
Result<std::string> read_to_end(int fd, std::size_t max_bytes, std::size_t expected_bytes = 0);

// A pipe, a device or a socket in the file's place, or a link to one: reading it could block or
// feed the reader for ever, writing it would go through to the device. A missing file, a folder or
// a file that cannot be looked at is left to the read or write, which names it.
bool is_special_file(const std::filesystem::path& path);

// The system's error for bytes that are not UTF-8 ("Invalid or incomplete multibyte...").
std::error_code invalid_utf8_error();

// Reads the file and refuses bytes that are not valid UTF-8 (as an Io error).
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Permission bits of a replaced file: a new file gets `bits`; an existing one keeps its own unless
// `force` asks for `bits` (a script that must stay executable).
struct FileMode {
  std::filesystem::perms bits = static_cast<std::filesystem::perms>(0644);
  bool force = false;
};

Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view content, FileMode mode = {});

// The same, but `still_current` decides, once the new text is on disk and right before the rename,
// whether it may take the file's place; false (or an error) removes the temporary file and leaves
// the file alone. The result says whether the file was replaced.
Result<bool> replace_file_atomically_if(const std::filesystem::path& path, std::string_view content, FileMode mode,
                                        const std::function<Result<bool>()>& still_current);

// The file a replacement of `path` renames over: `path`, or where its symbolic link leads.
Result<std::filesystem::path> replacement_target(const std::filesystem::path& path);

// Removes the temporary files that replacements of `path` left beside its target when their
// writer died before the rename: only regular files of this user named as a replacement names
// them ("<name>.tmp-" and six letters or digits) and held by no writer. Nothing else in the folder
// is touched, and a folder that cannot be read is left alone.
void remove_abandoned_temp_files(const std::filesystem::path& path);

}  // namespace marplune
