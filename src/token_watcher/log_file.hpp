// Read-only access to a file an agent tool is still writing, and a buffered reader that hands out
// its lines. POSIX opens take no share locks, so the agent may append, rename or delete the file
// meanwhile. Only regular files are read: a FIFO or device named like a log would block or never end.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marplune::token_watcher {

// Tells a file replaced under the same name from the one read before. A new file can get the
// inode number of one just deleted, so its birth time is part of its identity too.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth_seconds = 0;
  std::uint32_t birth_nanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

class LogFile {
 public:
  // Nothing when the path cannot be opened or is not a regular file.
  static std::optional<LogFile> open(const std::filesystem::path& path);

  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&& other) noexcept;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // The length from the file's metadata now.
  std::optional<std::uint64_t> size() const;
  std::optional<FileIdentity> identity() const;
  bool seek(std::uint64_t offset);
  // Bytes read, 0 at end of file, -1 on a read error.
  long read(char* buffer, std::size_t capacity);

 private:
  explicit LogFile(int fd) : fd_(fd) {}
  int fd_;
};

// The length of the file at `path` from its metadata; 0 when that cannot be read.
std::uint64_t file_size_or_zero(const std::filesystem::path& path);

// One line as read: its bytes without the line feed, and whether a line feed ended it.
struct RawLine {
  std::string_view bytes;
  bool ended_by_line_feed = false;

  // Bytes the line took in the file.
  std::uint64_t consumed() const { return bytes.size() + (ended_by_line_feed ? 1 : 0); }
};

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  explicit LineReader(LogFile& file) : file_(file) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or nothing at the end of the file or after a read error (see failed()). A
  // last line without a line feed is returned like any other. The view lives until the next call.
  std::optional<RawLine> next();
  bool failed() const { return failed_; }

 private:
  LogFile& file_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string line_;
  bool failed_ = false;
};

// `bytes` without one carriage return at its end.
std::string_view without_final_carriage_return(std::string_view bytes);

}  // namespace marplune::token_watcher
