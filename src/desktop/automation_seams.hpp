// Stand-ins that let an end-to-end test answer the two window-system services it cannot reach
// through the page: file and folder pickers, and desktop notifications. Only a host started with
// --automation asks for them; a normal start never reads the variables, so outside automation
// mode neither stand-in exists.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
