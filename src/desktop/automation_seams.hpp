// Stand-ins that let an end-to-end test answer the two window-system services it cannot reach
// through the page (file and folder pickers, desktop notifications), one command that answers
// with a text of any size whose every byte the test knows, and one that shows a channel's flow. Only a host started with --automation
// asks for them; a normal start never reads the variables nor knows the command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "desktop/channel_hub.hpp"
#include "desktop/host.hpp"
#include "desktop/notifier.hpp"

namespace marplune::desktop {

struct AutomationSeams {
  // MARPLUNE_AUTOMATION_PICKS: a file holding the next picker's answer, read when a picker opens.
  std::optional<std::filesystem::path> picks;
  // MARPLUNE_AUTOMATION_NOTIFICATIONS: a file every notification is appended to.
  std::optional<std::filesystem::path> notifications;
};

// Reads the two variables; an unset or empty one leaves its service real.
AutomationSeams automation_seams_from_environment();

// The picker's answer written in `file`: one path a line. No file, or one without a path, is a
// cancelled picker.
std::optional<std::vector<std::string>> scripted_pick(const std::filesystem::path& file);

// {"length": n, "seed": s} answers with a JSON string of n characters of `sample_text`.
inline constexpr std::string_view kSampleTextCommand = "automation:sample_text";
// A test that asks for more than this has a fault of its own; the largest reply it needs is 64 MiB.
inline constexpr std::uint64_t kMaxSampleTextLength = std::uint64_t{1} << 27;

// n characters drawn by x <- x * 1664525 + 1013904223 (mod 2^32), starting from the seed, each
// the entry (x >> 26) of 52 ASCII letters, the digits 0-7, '"', '\\', U+00E9 and U+20AC: the
// quote and backslash must be escaped in JSON and the last two are several bytes in UTF-8.
std::string sample_text(std::uint64_t length, std::uint32_t seed);
CallResult answer_sample_text(const std::optional<Json>& arguments);

// {"channel": "__CHANNEL__:<id>"} answers with {"unacknowledged": n, "peak": n} of a paced channel
// of the page (null when the page does not pace it): what a test of the flow control checks.
inline constexpr std::string_view kChannelFlowCommand = "automation:channel_flow";
CallResult answer_channel_flow(ChannelHub& hub, const std::optional<Json>& arguments);

// Records each notification as one JSON line {"body": ..., "title": ...} instead of showing it.
class RecordingNotifier final : public Notifier {
 public:
  explicit RecordingNotifier(std::filesystem::path record) : record_(std::move(record)) {}
  bool available() override { return true; }
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override;

 private:
  std::filesystem::path record_;
};

}  // namespace marplune::desktop
