#include "token_watcher/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace marplune::token_watcher {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

FileTime file_time(const struct statx_timestamp& stamp) { return {stamp.tv_sec, stamp.tv_nsec}; }

}  // namespace

std::optional<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<DIR, CloseDir> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A Linux directory entry carries no creation time, so each entry's own metadata is read
    // beside the listing, without following a link.
    struct statx status {};
    if (::statx(::dirfd(dir.get()), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_BTIME | STATX_MTIME, &status) != 0) {
      continue;
    }
    // Some file systems (older ones, many network mounts) keep no birth time. An agent writes a
    // session file's first line right after creating it, so the last modification time is then
    // the nearest stand-in, though appends to an older session can move it ahead of a newer one.
    const bool has_birth_time = (status.stx_mask & STATX_BTIME) != 0;
    entries.push_back(FolderEntry{
        .name = std::string(name),
        .is_folder = S_ISDIR(status.stx_mode),
        .created = file_time(has_birth_time ? status.stx_btime : status.stx_mtime),
        .modified = file_time(status.stx_mtime),
    });
  }
  return entries;
}

std::optional<FileTime> modified_time(const std::filesystem::path& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MTIME, &status) != 0) return std::nullopt;
  return file_time(status.stx_mtime);
}

}  // namespace marplune::token_watcher
