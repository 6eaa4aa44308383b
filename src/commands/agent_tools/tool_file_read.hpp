// Reads a file that another tool or the user owns (~/.claude.json, Gemini's settings.json, Codex's
// config.toml, Claude Code's settings.json) without trusting what sits at its path: only a regular
// file, reached directly or through symbolic links, is read, and only up to a stated size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/app_error.hpp"

namespace marplune::commands {

// The JSON files are read whole (only the members an edit touches are parsed). Claude Code keeps
// per-project history in .claude.json, and files of about 100 MiB are reported from real use; it
// loads the whole file itself at every start, so one it can use must be readable here. 128 MiB
// covers that and refuses the pathological file (a 1 GiB settings file has been seen).
inline constexpr std::uint64_t kMaxToolJsonBytes = std::uint64_t{128} << 20;
// Codex's config.toml is written by hand and a few KiB long; 16 MiB is far beyond any real one.
inline constexpr std::uint64_t kMaxToolTomlBytes = std::uint64_t{16} << 20;

// The file's UTF-8 text. A missing file is the Io error "No such file or directory"; a pipe,
// device or socket, a file above `max_bytes` or bytes that are not UTF-8 are refused with a
// message that names the file and the reason. The open never waits on a FIFO.
Result<std::string> read_tool_file(const std::filesystem::path& file, std::uint64_t max_bytes);

// A read error of read_owned_utf8_file in the words read_tool_file uses; other errors unchanged.
AppError describe_tool_read_error(const std::filesystem::path& file, std::uint64_t max_bytes, const AppError& error);

}  // namespace marplune::commands
