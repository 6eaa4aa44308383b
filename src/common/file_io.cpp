#include "common/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "common/json.hpp"
#include "common/unique_fd.hpp"

namespace marplune {
namespace {

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_from_errno());
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Room beyond the size seen: a file that has not grown ends in the first read past it, and an edit
// that makes the text a little longer (a port, an entry) changes it where it stands instead of
// moving a large file to memory twice its size.
constexpr std::size_t kEditRoom = 64 * 1024;

// mkostemp's pattern: the target's name, this suffix and six letters or digits in place of the Xs.
constexpr std::string_view kTempSuffix = ".tmp-";
constexpr std::size_t kTempUniqueChars = 6;
// A temporary file that a sweep removed between its creation and its lock is made again; the sweep
// only takes unlocked files, so a second loss in a row means something else removes them.
constexpr int kTempCreateAttempts = 3;

bool is_temp_name_of(std::string_view entry, std::string_view target_name) {
  if (entry.size() != target_name.size() + kTempSuffix.size() + kTempUniqueChars) return false;
  if (!entry.starts_with(target_name) || entry.substr(target_name.size(), kTempSuffix.size()) != kTempSuffix) {
    return false;
  }
  const std::string_view unique = entry.substr(entry.size() - kTempUniqueChars);
  return std::ranges::all_of(
      unique, [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A new temporary file beside `target`, locked for as long as the descriptor is open. The lock is
// taken after the file exists, so a sweep may have removed it in between: the link count says so.
Result<UniqueFd> create_locked_temp_file(const std::filesystem::path& target, std::string& name) {
  for (int attempt = 0; attempt < kTempCreateAttempts; ++attempt) {
    name = target.string() + std::string(kTempSuffix) + std::string(kTempUniqueChars, 'X');
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return fail(AppError::io_from_errno());
    if (::flock(fd.get(), LOCK_EX) != 0) {
      ::unlink(name.c_str());
      return fail(AppError::io_from_errno());
    }
    struct stat entry {};
    if (::fstat(fd.get(), &entry) != 0) {
      ::unlink(name.c_str());
      return fail(AppError::io_from_errno());
    }
    if (entry.st_nlink > 0) return fd;
  }
  return fail(AppError::io(std::error_code(ENOENT, std::generic_category())));
}

// The folder's entry `name` when it is an abandoned temporary file: a regular file of this user
// that no writer holds locked. The lock is taken on the file in hand and the name checked to still
// lead to it, so a file that took the name meanwhile is never the one removed.
void remove_if_abandoned(int folder, const char* name) {
  UniqueFd fd(::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return;
  struct stat held {};
  if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  struct stat named {};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return;
  ::unlinkat(folder, name, 0);
}

}  // namespace

Result<std::filesystem::path> replacement_target(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  auto target = std::filesystem::weakly_canonical(path, error);
  if (error) return fail(AppError::io(error));
  return target;
}

void remove_abandoned_temp_files(const std::filesystem::path& path) {
  auto target = replacement_target(path);
  if (!target) return;
  const std::string target_name = target->filename().string();
  const std::filesystem::path parent = target->has_parent_path() ? target->parent_path() : ".";
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return;
  // The listing gets its own descriptor: closedir closes what it was given.
  DIR* listing = ::fdopendir(::dup(folder.get()));
  if (listing == nullptr) return;
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_temp_name_of(entry->d_name, target_name)) candidates.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const auto& name : candidates) remove_if_abandoned(folder.get(), name.c_str());
}

bool is_special_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  return !error && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory;
}

Result<std::string> read_to_end(int fd, std::size_t max_bytes, std::size_t expected_bytes) {
  std::string content;
  if (expected_bytes > 0) content.reserve(std::min(expected_bytes, max_bytes) + kEditRoom);
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_from_errno());
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > max_bytes - content.size()) {
      return fail(AppError::invalid_input("larger than " + std::to_string(max_bytes) + " bytes"));
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(AppError::io_from_errno());
  return read_to_end(fd.get(), std::numeric_limits<std::size_t>::max());
}

std::error_code invalid_utf8_error() { return std::error_code(EILSEQ, std::generic_category()); }

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto content = read_whole_file(path);
  if (content && !is_valid_utf8(*content)) return fail(AppError::io(invalid_utf8_error()));
  return content;
}

Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view content, FileMode mode) {
  auto replaced = replace_file_atomically_if(path, content, mode, []() -> Result<bool> { return true; });
  if (!replaced) return fail(replaced.error());
  return {};
}

Result<bool> replace_file_atomically_if(const std::filesystem::path& path, std::string_view content, FileMode mode,
                                        const std::function<Result<bool>()>& still_current) {
  auto target = replacement_target(path);
  if (!target) return fail(target.error());
  remove_abandoned_temp_files(*target);
  auto bits = static_cast<mode_t>(mode.bits);
  struct stat existing {};
  if (!mode.force && ::stat(target->c_str(), &existing) == 0) bits = existing.st_mode & 07777;

  std::string temp_name;
  auto fd = create_locked_temp_file(*target, temp_name);
  if (!fd) return fail(fd.error());
  auto discard = [&temp_name](AppError cause) -> Result<bool> {
    ::unlink(temp_name.c_str());
    return fail(std::move(cause));
  };
  if (::fchmod(fd->get(), bits) != 0) return discard(AppError::io_from_errno());
  if (auto written = write_all(fd->get(), content); !written) return discard(written.error());
  if (::fsync(fd->get()) != 0) return discard(AppError::io_from_errno());
  auto current = still_current();
  if (!current) return discard(current.error());
  if (!*current) {
    ::unlink(temp_name.c_str());
    return false;
  }
  // Renamed while still locked, so no sweep can take the file between the check and the rename.
  if (::rename(temp_name.c_str(), target->c_str()) != 0) return discard(AppError::io_from_errno());
  return true;
}

}  // namespace marplune
