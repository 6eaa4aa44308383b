// The queen's notifications on the desktop: each one is shown from the window's main loop through
// the host's own notifier (the one the page's notifications use), while the calling tool waits
// for the outcome.
#pragma once

#include "desktop/host.hpp"
#include "mcp_tools/desktop_notifier.hpp"

namespace marplune::app {

class HostNotifier final : public mcp_tools::DesktopNotifier {
 public:
  explicit HostNotifier(desktop::HostPtr host) : host_(std::move(host)) {}
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override;

 private:
  desktop::HostPtr host_;
};

}  // namespace marplune::app
