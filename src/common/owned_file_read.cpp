#include "common/owned_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/unique_fd.hpp"

namespace marplune {
namespace {

AppError larger_than(std::size_t max_bytes) {
  return AppError::invalid_input("larger than " + std::to_string(max_bytes) + " bytes");
}

}  // namespace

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
  if (static_cast<std::uintmax_t>(entry.st_size) > max_bytes) return fail(larger_than(max_bytes));

  std::string content;
  content.reserve(static_cast<std::size_t>(entry.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_from_errno());
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > max_bytes - content.size()) return fail(larger_than(max_bytes));
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

Result<std::string> read_owned_utf8_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto content = read_owned_file(path, max_bytes);
  if (content && !is_valid_utf8(*content)) return fail(AppError::io(invalid_utf8_error()));
  return content;
}

}  // namespace marplune
