#include "common/owned_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/unique_fd.hpp"

namespace marplune {

namespace {

FileIdentity identity_from(const struct stat& entry) {
  return {.device = static_cast<std::uint64_t>(entry.st_dev),
          .inode = static_cast<std::uint64_t>(entry.st_ino),
          .size = static_cast<std::uint64_t>(entry.st_size),
          .modified_seconds = static_cast<std::int64_t>(entry.st_mtim.tv_sec),
          .modified_nanoseconds = static_cast<std::int64_t>(entry.st_mtim.tv_nsec)};
}

}  // namespace

Result<OwnedFileText> read_owned_file_and_identity(const std::filesystem::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; a regular file
  // ignores it. O_NOCTTY: a terminal in the file's place must not become ours.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail(AppError::io_from_errno());
  struct stat entry {};
  if (::fstat(fd.get(), &entry) != 0) return fail(AppError::io_from_errno());
  // A folder is named as the system names it, as a plain read of one would.
  if (S_ISDIR(entry.st_mode)) return fail(AppError::io(std::error_code(EISDIR, std::generic_category())));
  if (!S_ISREG(entry.st_mode)) return fail(AppError::invalid_input(std::string(kNotARegularFile)));
  // The bound holds for the bytes read, not the size seen: the file may grow while it is read.
  auto text = read_to_end(fd.get(), max_bytes, static_cast<std::size_t>(entry.st_size));
  if (!text) return fail(text.error());
  return OwnedFileText{.text = std::move(*text), .identity = identity_from(entry)};
}

Result<std::string> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto read = read_owned_file_and_identity(path, max_bytes);
  if (!read) return fail(read.error());
  return std::move(read->text);
}

Result<FileIdentity> identity_of(const std::filesystem::path& path) {
  struct stat entry {};
  if (::stat(path.c_str(), &entry) != 0) return fail(AppError::io_from_errno());
  return identity_from(entry);
}

Result<std::string> read_owned_utf8_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto content = read_owned_file(path, max_bytes);
  if (content && !is_valid_utf8(*content)) return fail(AppError::io(invalid_utf8_error()));
  return content;
}

}  // namespace marplune
