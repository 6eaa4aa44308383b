#include "token_watcher/gemini_telemetry_tail.hpp"

#include "common/json.hpp"

namespace marplune::token_watcher {
namespace {

// Each telemetry record opens with its own timestamp and ids, so a log written anew differs from
// the old one within its first records; comparing more would only cost time on every pass.
constexpr std::size_t kFingerprintBytes = 4096;

// The first `count` bytes of the file, or fewer when it is shorter; nothing on a read error.
std::optional<std::string> read_start(LogFile& file, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  if (!file.seek(0)) return std::nullopt;
  while (filled < count) {
    const long got = file.read(bytes.data() + filled, count - filled);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::optional<GeminiTelemetryTail::Reading> GeminiTelemetryTail::read(const std::filesystem::path& path) {
  auto file = LogFile::open(path);
  if (!file) return std::nullopt;
  const auto length = file->size();
  const auto identity = file->identity();
  if (!length || *length == 0 || !identity) return std::nullopt;
  if (identity != file_ || *length < complete_offset_) restart();
  if (!fingerprint_.empty()) {
    const auto start = read_start(*file, fingerprint_.size());
    if (!start) return std::nullopt;
    if (*start != fingerprint_) restart();
  }
  file_ = identity;
  if (!file->seek(complete_offset_)) return std::nullopt;

  // The last line may still be half-written: it counts now, as a scan of the whole text would
  // count it, but is read again next time rather than kept in the sums.
  GeminiUsageSums unfinished_line;
  LineReader reader(*file);
  while (const auto line = reader.next()) {
    if (!line->ended_by_line_feed) {
      if (is_valid_utf8(line->bytes)) unfinished_line.add_line(line->bytes);
      break;
    }
    // A line that is not UTF-8 holds no counts; the lines around it still do.
    const std::string_view text = without_final_carriage_return(line->bytes);
    if (is_valid_utf8(text)) complete_lines_.add_line(text);
    complete_offset_ += line->consumed();
    // Taken from the very bytes summed, and only from whole lines: an unfinished one may change.
    if (fingerprint_.size() < kFingerprintBytes) {
      fingerprint_.append(line->bytes.substr(0, kFingerprintBytes - fingerprint_.size()));
      if (fingerprint_.size() < kFingerprintBytes) fingerprint_.push_back('\n');
    }
  }
  return Reading{complete_lines_.plus(unfinished_line), *length};
}

void GeminiTelemetryTail::restart() {
  complete_lines_ = {};
  complete_offset_ = 0;
  file_.reset();
  fingerprint_.clear();
}

}  // namespace marplune::token_watcher
