// Readers for what an agent appended to its session log after a byte offset. Offsets count bytes
// exactly, so a poll reads only the new tail and never counts a line twice. Every failure reads as
// "nothing new" and leaves the offset where it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::token_watcher {

struct TailProgress {
  std::uint64_t offset = 0;  // just past the last byte consumed
  std::size_t lines = 0;     // non-empty lines handed out
};

// Hands each line after `offset` to `on_line` as it is read, trimmed of Unicode white space at
// both ends; blank lines are consumed but not handed out. Reading stops before a line that is not
// valid UTF-8, and before a last line without a line feed that is not yet a whole JSON document
// (the agent is still writing it: it is read once complete). A file shorter than `offset` yields
// nothing; the offset is not reset.
TailProgress stream_lines_since(const std::filesystem::path& path, std::uint64_t offset,
                                const std::function<void(std::string_view line)>& on_line);

struct LinesSince {
  std::vector<std::string> lines;
  std::uint64_t offset = 0;
};

// The lines of stream_lines_since collected into a list.
LinesSince read_lines_since(const std::filesystem::path& path, std::uint64_t offset);

struct TextSince {
  std::string text;
  std::uint64_t offset = 0;
};

// Everything after `offset` as one text (empty when it is not valid UTF-8). The new offset is the
// file's length measured before reading, so bytes appended during the read are in the text but
// not in the offset.
TextSince read_text_since(const std::filesystem::path& path, std::uint64_t offset);

}  // namespace marplune::token_watcher
