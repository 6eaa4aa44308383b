// The framework's built-in areas and plugins as the page calls them ("plugin:<area>|<command>"):
// events, the window, shell open, dialogs, notifications, process exit and restart, and the
// application's identity. A command outside the framework's areas and plugins is answered "Command
// <name> not found"; an area's command then passes the permission gate or is answered "Command
// <name> not allowed by ACL"; a granted one with no implementation here is "not found" as well.
// Work runs on the main loop through the Host.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/serial_worker.hpp"
#include "desktop/app_context.hpp"
#include "desktop/host.hpp"
#include "desktop/update_offers.hpp"
#include "desktop/updater.hpp"

namespace marplune::desktop {

// Links and a remote's URL open through the desktop only when they match this pattern.
inline constexpr std::string_view kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

bool shell_open_allowed(const std::string& target);

class Notifier;

struct PluginEnvironment {
  Host& host;
  const AppContext& context;
  Notifier& notifier;
  // Where blocking plugin work (the updater's transfers) runs, off the main loop.
  SerialWorker& background;
  UpdateOffers& offers;
  UpdateTransport update_transport = UpdateTransport::HttpsOnly;
};

// Every plugin command this layer runs, with the argument keys it reads, in name order: what the
// page's typed calls are checked against.
std::vector<std::pair<std::string, std::vector<std::string>>> plugin_command_keys();

// Main loop only. Finds the command, checks its grants, runs it and answers through `respond`.
void handle_plugin_call(const PluginEnvironment& environment, PageCall call, CallResponder respond);

}  // namespace marplune::desktop
