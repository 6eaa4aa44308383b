/*
 * Replaces desktop interactions with files named by environment variables: picks are read from
 * one, while notifications, opened addresses and message boxes are appended to others as one JSON
 * object per line. It also answers two commands, one with reproducible sample text and one with a
 * channel's flow counters. The recording functions all write through append_line and pass its
 * error on to their caller.
 */
#include "desktop/automation_seams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "common/unique_fd.hpp"
#include "desktop/page_bridge.hpp"

namespace marplune::desktop {
namespace {

// Unset and empty both count as absent, here and in text_variable, so an empty value leaves a seam
// off.
std::optional<std::filesystem::path> path_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::string> text_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// One write of a short line to a file opened for appending lands whole.
std::expected<void, std::string> append_line(const std::filesystem::path& record, const std::string& line) {
  // O_APPEND puts each write at the current end of the file, so earlier records are kept. A file
  // created here gets at most owner read and write access, and a short write is reported as a
  // failure just like a failed open.
  UniqueFd fd(::open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    return std::unexpected("the record " + record.string() + " could not be written");
  }
  return {};
}

}  // namespace

AutomationSeams automation_seams_from_environment() {
  return {.picks = path_variable("MARPLUNE_AUTOMATION_PICKS"),
          .notifications = path_variable("MARPLUNE_AUTOMATION_NOTIFICATIONS"),
          .opened = path_variable("MARPLUNE_AUTOMATION_OPENED"),
          .message_boxes = path_variable("MARPLUNE_AUTOMATION_MESSAGE_BOXES"),
          .update_endpoint = text_variable("MARPLUNE_AUTOMATION_UPDATE_ENDPOINT"),
          .update_pubkey = text_variable("MARPLUNE_AUTOMATION_UPDATE_PUBKEY")};
}

std::expected<void, std::string> record_opened(const std::filesystem::path& record, const std::string& uri) {
  return append_line(record, to_compact(Json{{"uri", uri}}) + "\n");
}

std::expected<void, std::string> record_message_box(const std::filesystem::path& record, const MessageBox& box,
                                                    const std::vector<std::string>& labels) {
  // JSON escapes line breaks inside the texts, so a message of several lines still takes up one
  // line of the record.
  return append_line(record, to_compact(Json{{"title", box.title}, {"text", box.text}, {"buttons", labels}}) + "\n");
}

std::optional<std::vector<std::string>> scripted_pick(const std::filesystem::path& file) {
  auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  std::vector<std::string> paths;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // Blank lines are skipped, so "/a", "", "/b" gives two paths. Moving from `line` is fine
    // because getline clears it before the next read.
    if (!line.empty()) paths.push_back(std::move(line));
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::expected<void, std::string> RecordingNotifier::show(const std::string& title, const std::string& body) {
  return append_line(record_, to_compact(Json{{"title", title}, {"body", body}}) + "\n");
}

std::string sample_text(std::uint64_t length, std::uint32_t seed) {
  static constexpr std::string_view kAlphabet[64] = {
      "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",  "N",  "O",      "P",
      "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "a", "b", "c",  "d",  "e",      "f",
      "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",  "t",  "u",      "v",
      "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "\"", "\\", "\u00e9", "\u20ac"};
  std::string text;
  // `length` counts symbols, not bytes: the last two symbols take two and three bytes in UTF-8. An
  // average symbol takes 67/64 bytes, so a sixteenth extra usually avoids a reallocation; for 1600
  // symbols that is 1700 bytes against about 1675.
  text.reserve(length + length / 16);
  std::uint32_t x = seed;
  for (std::uint64_t i = 0; i < length; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same text on each run. The
    // top six bits choose one of the 64 symbols: seed 0 first gives 1013904223, which shifted by
    // 26 is 15, the "P".
    x = x * 1664525u + 1013904223u;
    text += kAlphabet[x >> 26];
  }
  return text;
}

CallResult answer_sample_text(const std::optional<Json>& arguments) {
  const Json* length =
      arguments && arguments->is_object() && arguments->contains("length") ? &(*arguments)["length"] : nullptr;
  const Json* seed =
      arguments && arguments->is_object() && arguments->contains("seed") ? &(*arguments)["seed"] : nullptr;
  // The type is checked before the value is read, so negative numbers and fractions are refused. A
  // seed of 4294967296 is an error here; without the range check it would be cut to 0.
  if (!length || !length->is_number_unsigned() || length->get<std::uint64_t>() > kMaxSampleTextLength || !seed ||
      !seed->is_number_unsigned() || seed->get<std::uint64_t>() > UINT32_MAX) {
    return std::unexpected(std::string(kSampleTextCommand) + " takes a length up to " +
                           std::to_string(kMaxSampleTextLength) + " and a 32-bit seed");
  }
  return to_compact(Json(sample_text(length->get<std::uint64_t>(), seed->get<std::uint32_t>())));
}

CallResult answer_channel_flow(ChannelHub& hub, const std::optional<Json>& arguments) {
  const auto id = arguments && arguments->is_object() && arguments->contains("channel")
                      ? parse_channel_reference((*arguments)["channel"])
                      : std::nullopt;
  if (!id) return std::unexpected(std::string(kChannelFlowCommand) + " takes a channel reference");
  const auto state = hub.flow_state(*id);
  // A well-formed reference for which the hub has no state is answered with JSON null, while a
  // malformed one is an error.
  if (!state) return std::string("null");
  return to_compact(Json{{"unacknowledged", state->unacknowledged}, {"peak", state->peak}});
}

}  // namespace marplune::desktop
