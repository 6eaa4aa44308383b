#include "common/owned_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/unique_fd.hpp"

namespace marplune {

Result<std::string> read_owned_file(const std::filesystem::path& path, std::size_t max_bytes) {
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
  return read_to_end(fd.get(), max_bytes);
}

Result<std::string> read_owned_utf8_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto content = read_owned_file(path, max_bytes);
  if (content && !is_valid_utf8(*content)) return fail(AppError::io(invalid_utf8_error()));
  return content;
}

}  // namespace marplune
