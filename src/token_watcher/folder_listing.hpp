// Folder listings for session-log discovery: each entry's name, whether it is a real folder and
// when it was created and last written. A symbolic link never counts as a folder, whatever it points to, so the
// search never leaves the agent's own tree.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace marplune::token_watcher {

struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  auto operator<=>(const FileTime&) const = default;
};

struct FolderEntry {
  std::string name;
  bool is_folder = false;
  FileTime created;
  // The last write; the order in which an agent's sessions were last worked in.
  FileTime modified = {};

  bool operator==(const FolderEntry&) const = default;
};

// Every entry but "." and "..", in the order the file system returns them; nothing when the
// folder cannot be listed. An entry whose metadata cannot be read (removed meanwhile, no access)
// is left out, as the listing cannot say what it is.
std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// When the file at `path` was last written; nothing when its metadata cannot be read.
std::optional<FileTime> modified_time(const std::filesystem::path& path);

}  // namespace marplune::token_watcher
