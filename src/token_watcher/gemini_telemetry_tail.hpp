// Follows Gemini's shared telemetry log from pass to pass without re-reading it whole: sums over
// the complete lines already read are kept, so each read costs only what was appended. The sums
// it reports equal a scan of the whole log as it stands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "token_watcher/gemini_usage.hpp"
#include "token_watcher/log_file.hpp"

namespace marplune::token_watcher {

class GeminiTelemetryTail {
 public:
  struct Reading {
    GeminiUsageSums sums;  // over the whole log, its unfinished last line included
    std::uint64_t length;  // the log's length when the read began
  };

  // The sums over the log now; nothing when it cannot be read or is empty. A log that shrank,
  // was replaced by another file, or was emptied in place and written anew is summed again from
  // its start.
  std::optional<Reading> read(const std::filesystem::path& path);

  // Forgets what was read, for a log followed afresh.
  void restart();

 private:
  GeminiUsageSums complete_lines_;     // sums over the lines before complete_offset_
  std::uint64_t complete_offset_ = 0;  // always just past a line feed, or 0
  std::optional<FileIdentity> file_;
  // The log's first bytes as read (up to kFingerprintBytes): a log emptied in place and grown past
  // the old offset keeps its identity and length, but not its start.
  std::string fingerprint_;
};

}  // namespace marplune::token_watcher
