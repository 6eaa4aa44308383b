#include "common/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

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

}  // namespace

bool is_special_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto type = std::filesystem::status(path, error).type();
  return !error && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory;
}

Result<std::string> read_to_end(int fd, std::size_t max_bytes) {
  std::string content;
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
  std::error_code error;
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(path, error)) {
    target = std::filesystem::weakly_canonical(path, error);
    if (error) return fail(AppError::io(error));
  }
  auto bits = static_cast<mode_t>(mode.bits);
  struct stat existing {};
  if (!mode.force && ::stat(target.c_str(), &existing) == 0) bits = existing.st_mode & 07777;

  std::string temp_name = target.string() + ".tmp-XXXXXX";
  UniqueFd fd(::mkostemp(temp_name.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail(AppError::io_from_errno());
  auto discard = [&temp_name](AppError cause) -> Result<void> {
    ::unlink(temp_name.c_str());
    return fail(std::move(cause));
  };
  if (::fchmod(fd.get(), bits) != 0) return discard(AppError::io_from_errno());
  if (auto written = write_all(fd.get(), content); !written) return discard(written.error());
  if (::fsync(fd.get()) != 0) return discard(AppError::io_from_errno());
  if (fd.close() != 0) return discard(AppError::io_from_errno());
  if (::rename(temp_name.c_str(), target.c_str()) != 0) return discard(AppError::io_from_errno());
  return {};
}

}  // namespace marplune
