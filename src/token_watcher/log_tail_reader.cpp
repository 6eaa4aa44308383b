/*
 * Reads what a log holds past a byte offset, as separate lines or as one text. Both ways start in
 * open_past, which measures and positions the same open file. The caller keeps the returned offset
 * for its next call: stream_lines_since advances it line by line, read_text_since sets it to the
 * length at opening.
 */
#include "token_watcher/log_tail_reader.hpp"

#include <optional>
#include <utility>

#include "common/json.hpp"
#include "common/unicode_text.hpp"
#include "token_watcher/log_file.hpp"

namespace marplune::token_watcher {
namespace {

struct OpenedTail {
  LogFile file;
  std::uint64_t length;  // the file's length when it was opened
};

// The file opened and positioned at `offset`, when it holds anything past it.
std::optional<OpenedTail> open_past(const std::filesystem::path& path, std::uint64_t offset) {
  auto file = LogFile::open(path);
  if (!file) return std::nullopt;
  const auto length = file->size();
  // An equal length means nothing was appended, a smaller one that the file shrank.
  if (!length || *length <= offset || !file->seek(offset)) return std::nullopt;
  return OpenedTail{std::move(*file), *length};
}

bool is_whole_json_document(std::string_view text) { return Json::accept(text.begin(), text.end()); }

}  // namespace

TailProgress stream_lines_since(const std::filesystem::path& path, std::uint64_t offset,
                                const std::function<void(std::string_view line)>& on_line) {
  TailProgress progress{.offset = offset};
  auto tail = open_past(path, offset);
  if (!tail) return progress;
  LineReader reader(tail->file);
  while (const auto line = reader.next()) {
    // Stopping, not skipping, keeps the offset before this line, so the next call tries it again.
    if (!is_valid_utf8(line->bytes)) break;
    const std::string_view trimmed = trim_white_space(line->bytes);
    if (!line->ended_by_line_feed && !is_whole_json_document(trimmed)) break;
    // Counts the bytes before trimming: two spaces, "{}", a carriage return and a line feed
    // advance the offset by 6, though only 2 bytes are handed out.
    progress.offset += line->consumed();
    if (trimmed.empty()) continue;
    on_line(trimmed);
    ++progress.lines;
  }
  return progress;
}

LinesSince read_lines_since(const std::filesystem::path& path, std::uint64_t offset) {
  LinesSince result;
  // Each line is copied into a string, as the view lasts only until the next one is read.
  result.offset =
      stream_lines_since(path, offset, [&](std::string_view line) { result.lines.emplace_back(line); }).offset;
  return result;
}

TextSince read_text_since(const std::filesystem::path& path, std::uint64_t offset) {
  TextSince result;
  result.offset = offset;
  auto tail = open_past(path, offset);
  if (!tail) return result;
  result.offset = tail->length;
  char buffer[LineReader::kBufferSize];
  while (true) {
    const long got = tail->file.read(buffer, sizeof buffer);
    if (got <= 0) break;
    result.text.append(buffer, static_cast<std::size_t>(got));
  }
  if (!is_valid_utf8(result.text)) result.text.clear();
  return result;
}

}  // namespace marplune::token_watcher
