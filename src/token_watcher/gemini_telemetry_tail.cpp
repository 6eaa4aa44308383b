#include "token_watcher/gemini_telemetry_tail.hpp"

#include "token_watcher/unicode_text.hpp"


namespace marplune::token_watcher {

std::optional<GeminiTelemetryTail::Reading> GeminiTelemetryTail::read(const std::filesystem::path& path) {
  auto file = LogFile::open(path);
  if (!file) return std::nullopt;
  const auto length = file->size();
  const auto identity = file->identity();
  if (!length || *length == 0 || !identity) return std::nullopt;
  if (identity != file_ || *length < complete_offset_) restart();
  file_ = identity;
  if (!file->seek(complete_offset_)) return std::nullopt;

  // The last line may still be half-written: it counts now, as a scan of the whole text would
  // count it, but is read again next time rather than kept in the sums.
  GeminiUsageSums unfinished_line;
  LineReader reader(*file);
  while (const auto line = reader.next()) {
    if (!line->ended_by_line_feed) {
      if (is_utf8(line->bytes)) unfinished_line.add_line(line->bytes);
      break;
    }
    // A line that is not UTF-8 holds no counts; the lines around it still do.
    const std::string_view text = without_final_carriage_return(line->bytes);
    if (is_utf8(text)) complete_lines_.add_line(text);
    complete_offset_ += line->consumed();
  }
  return Reading{complete_lines_.plus(unfinished_line), *length};
}

void GeminiTelemetryTail::restart() {
  complete_lines_ = {};
  complete_offset_ = 0;
  file_.reset();
}

}  // namespace marplune::token_watcher
