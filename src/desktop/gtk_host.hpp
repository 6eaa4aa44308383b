// The GTK 3 + WebKitGTK 4.1 backend of the desktop layer: the window "main", its web view on the
// app's own scheme, the script-message bridge, dialogs, the clipboard and the main loop's tasks.
// The automation session, the stop signals and the restart live in files of their own.
#pragma once

#include <memory>

#include "desktop/app_context.hpp"
#include "desktop/host.hpp"

namespace marplune::desktop {

struct GtkHostOptions {
  // Lets WebKitWebDriver drive the window (the program was started with --automation).
  bool automation = false;
  // The program's argv, for a restart.
  std::vector<std::string> argv;
  // The user's environment, as "NAME=value": the one the program was started with, without what
  // it put in for its web engine alone. A restart starts with it, and so does a program a link
  // opens.
  std::vector<std::string> environment;
};

// Initialises GTK; fails when there is no display to open.
std::expected<HostPtr, std::string> make_gtk_host(AppContext context, GtkHostOptions options);

}  // namespace marplune::desktop
