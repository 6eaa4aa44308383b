// The GTK 3 + WebKitGTK 4.1 backend of the desktop layer: the window "main", its web view on the
// app's own scheme, the script-message bridge (calls in, answers, events and batches out) and the
// main loop's tasks. The routing of calls, the dialogs, the clipboard, the automation session, the
// stop signals and the restart live in files of their own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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
  // Where the window's size is kept between starts; empty: it opens at its configured size.
  std::filesystem::path window_size_file;
  // The page's locale as settings.json names it now, for the window's own texts.
  std::function<std::string()> locale;
};

// Initialises GTK; fails when there is no display to open.
std::expected<HostPtr, std::string> make_gtk_host(AppContext context, GtkHostOptions options);

}  // namespace marplune::desktop
