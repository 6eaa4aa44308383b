/*
 * Opens a regular file, reports on it through its descriptor and cuts its bytes into lines.
 * LogFile owns the descriptor and LineReader only borrows the LogFile, which must therefore
 * outlive it. They share one file position: seek before the first next(), because a later seek
 * leaves bytes from the old place in the reader's buffer.
 */
#include "token_watcher/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace marplune::token_watcher {

std::optional<LogFile> LogFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO; it has no effect on regular files.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // From here the LogFile owns the descriptor, so the early return below closes it too.
  LogFile file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return file;
}

// The -1 left in the moved-from object tells its destructor to close nothing, so the descriptor is
// closed once.
LogFile::LogFile(LogFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> LogFile::size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileIdentity> LogFile::identity() const {
  struct statx status {};
  // AT_EMPTY_PATH asks about the open descriptor, so the answer belongs to the file being read
  // even if another has taken its path.
  if (::statx(fd_, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &status) != 0) return std::nullopt;
  FileIdentity identity{
      .device = (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor,
      .inode = status.stx_ino,
  };
  // Without a birth time (see list_folder), a replacement that reuses the inode number and is
  // not shorter than what was read goes unnoticed.
  if ((status.stx_mask & STATX_BTIME) != 0) {
    identity.birth_seconds = status.stx_btime.tv_sec;
    identity.birth_nanoseconds = status.stx_btime.tv_nsec;
  }
  return identity;
}

bool LogFile::seek(std::uint64_t offset) {
  // lseek takes a signed offset, and a larger value could turn negative in the cast.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

long LogFile::read(char* buffer, std::size_t capacity) {
  while (true) {
    const ssize_t got = ::read(fd_, buffer, capacity);
    // A signal that interrupts the call before it reads anything is no read error, so the call is
    // repeated.
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<RawLine> LineReader::next() {
  if (failed_) return std::nullopt;
  // Reusing this string is what ends the life of the view returned before.
  line_.clear();
  while (true) {
    const char* start = buffer_.data() + begin_;
    const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    if (line_feed != nullptr) {
      line_.append(start, line_feed);
      begin_ = static_cast<std::size_t>(line_feed - buffer_.data()) + 1;
      return RawLine{line_, true};
    }
    // The line goes on past the buffer, so its start is kept before the refill: from an empty
    // buffer, a line of 10000 bytes is gathered as 8192 and then 1808.
    line_.append(start, end_ - begin_);
    begin_ = end_ = 0;
    const long got = file_.read(buffer_.data(), buffer_.size());
    if (got < 0) {
      // The part of a line gathered so far is dropped, and every later call returns nothing.
      failed_ = true;
      return std::nullopt;
    }
    if (got == 0) {
      if (line_.empty()) return std::nullopt;
      return RawLine{line_, false};
    }
    end_ = static_cast<std::size_t>(got);
  }
}

std::string_view without_final_carriage_return(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  return bytes;
}

}  // namespace marplune::token_watcher
