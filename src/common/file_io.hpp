// Whole-file reads and atomic replacement. A replaced file never exists half-written: the new text
// goes to a temporary file in the same folder, is flushed to disk and then renamed over the old
// one, which keeps its permission bits; a symbolic link is followed so the link itself survives.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/app_error.hpp"

namespace marplune {

Result<std::string> read_whole_file(const std::filesystem::path& path);

bool is_valid_utf8(std::string_view bytes);

// The system's error for bytes that are not UTF-8 ("Invalid or incomplete multibyte...").
std::error_code invalid_utf8_error();

// Reads the file and refuses bytes that are not valid UTF-8 (as an Io error).
Result<std::string> read_utf8_file(const std::filesystem::path& path);

Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace marplune
