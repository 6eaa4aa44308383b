// Stand-ins that let an end-to-end test reach the window-system services it cannot see through the
// page (file and folder pickers, desktop notifications, the addresses opened in the desktop's
// handler, the buttons of a message box, the update server), one command that answers with a text of any size whose
// every byte the test knows, and two that show the core's side of the channels (how many are held, how far one is
// behind). Only a host started with --automation asks for them; a normal start never reads the variables nor knows the
// commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_fwd.hpp"
#include "desktop/channel_hub.hpp"
#include "desktop/host.hpp"
#include "desktop/notifier.hpp"

namespace marplune::desktop {

struct AutomationSeams {
  // MARPLUNE_AUTOMATION_PICKS: a file holding the next picker's answer, read when a picker opens.
  std::optional<std::filesystem::path> picks;
  // MARPLUNE_AUTOMATION_NOTIFICATIONS: a file every notification is appended to.
  std::optional<std::filesystem::path> notifications;
  // MARPLUNE_AUTOMATION_OPENED: a file every address opened with the desktop's handler is
  // appended to instead of being opened.
  std::optional<std::filesystem::path> opened;
  // MARPLUNE_AUTOMATION_MESSAGE_BOXES: a file each shown message box is appended to, with the
  // button labels as the box holds them; the box itself is still shown and answered.
  std::optional<std::filesystem::path> message_boxes;
  // MARPLUNE_AUTOMATION_UPDATE_ENDPOINT and _UPDATE_PUBKEY: the test's own update manifest (plain
  // http on 127.0.0.1 is accepted for it) and the public key its packages are signed with.
  std::optional<std::string> update_endpoint;
  std::optional<std::string> update_pubkey;
};

// Reads the variables; an unset or empty one leaves its service real.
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

// Answers with the number of channel senders the core still holds, so that a test can see
// torn-down connections released on the core's side too.
inline constexpr std::string_view kChannelCountCommand = "automation:channel_count";

// Appends one JSON line {"uri": ...} to `record`.
std::expected<void, std::string> record_opened(const std::filesystem::path& record, const std::string& uri);

// Appends one JSON line {"buttons": [labels], "text": ..., "title": ...} to `record`.
std::expected<void, std::string> record_message_box(const std::filesystem::path& record, const MessageBox& box,
                                                    const std::vector<std::string>& labels);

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
