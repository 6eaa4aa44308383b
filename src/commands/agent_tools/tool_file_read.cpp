#include "commands/agent_tools/tool_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/unique_fd.hpp"

namespace marplune::commands {
namespace {

std::string shown(const std::filesystem::path& file) { return lossy_utf8(file.string()); }

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

Result<std::string> read_tool_file(const std::filesystem::path& file, std::uint64_t max_bytes) {
  // Links are followed on purpose: a dotfiles checkout links these files into the home folder.
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer; the type is then checked on the
  // descriptor itself, so nothing can be swapped in between the check and the read.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return fail(AppError::io_from_errno());
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(AppError::io_from_errno());
  if (!S_ISREG(status.st_mode)) return fail(AppError::config("Cannot read " + shown(file) + ": not a regular file"));
  const auto too_large = [&] {
    return AppError::config("Cannot read " + shown(file) + ": larger than " + mebibytes(max_bytes) +
                            ", more than any such file should hold");
  };
  if (static_cast<std::uint64_t>(status.st_size) > max_bytes) return fail(too_large());

  // The file may grow while it is read, so the bound holds for the bytes read as well.
  std::string content;
  content.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(AppError::io_from_errno());
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > max_bytes) return fail(too_large());
  }
  if (!is_valid_utf8(content)) return fail(AppError::io(invalid_utf8_error()));
  return content;
}

}  // namespace marplune::commands
