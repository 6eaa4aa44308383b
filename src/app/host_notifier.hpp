// The queen's notifications on the desktop: each one is shown from the window's main loop, where
// the notification service's connection lives, while the calling tool waits for the outcome.
#pragma once

#include "desktop/host.hpp"
#include "desktop/notifier.hpp"
#include "mcp_tools/desktop_notifier.hpp"

namespace marplune::app {

class HostNotifier final : public mcp_tools::DesktopNotifier {
 public:
  explicit HostNotifier(desktop::HostPtr host) : host_(std::move(host)), notifier_("Marplune") {}
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override;

 private:
  desktop::HostPtr host_;
  desktop::DesktopNotifier notifier_;  // main loop only
};

}  // namespace marplune::app
