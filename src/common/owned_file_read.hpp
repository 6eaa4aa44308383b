// Reads of files that the user or another tool owns, which may be anything in the file's place: a
// pipe (a read that never ends, on whatever thread asked), a device, or a file far larger than any
// the program writes (read whole, and then parsed, it takes gigabytes). The file is opened without
// waiting, so a pipe opens at once; then the file in hand must be a regular file no larger than the
// caller's bound, and no more than the bound is ever read, even from a file that grows meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/app_error.hpp"

namespace marplune {

// The detail of the Invalid input error for a pipe, device or socket in the file's place.
inline constexpr std::string_view kNotARegularFile = "not a regular file";

// Which file was read, as far as the system tells files apart: another file in its place, or a
// write to it, changes at least one of these (a write within the same tick of the file clock and
// of the same size aside, which only a comparison of the bytes sees).
struct FileIdentity {
  std::uint64_t device, inode, size;
  std::int64_t modified_seconds, modified_nanoseconds;
  bool operator==(const FileIdentity&) const = default;
};

struct OwnedFileText {
  std::string text;
  FileIdentity identity;
};

// Errors: the system's for a file that cannot be opened or is a folder; otherwise Invalid input
// errors whose detail is kNotARegularFile or "larger than <bound> bytes".
Result<std::string> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes);
// The same, with the identity of the file in hand as it was opened.
Result<OwnedFileText> read_owned_file_and_identity(const std::filesystem::path& path, std::size_t max_bytes);
// The identity of the file `path` leads to now (links followed).
Result<FileIdentity> identity_of(const std::filesystem::path& path);
// The same, and bytes that are not valid UTF-8 are refused (as an Io error, like read_utf8_file).
Result<std::string> read_owned_utf8_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace marplune
