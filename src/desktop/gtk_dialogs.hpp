// The GTK backend's dialogs: the program's message box and the desktop's file and folder picker.
// Neither blocks the main loop; each answers once through its callback, on the main loop. The
// automation stand-ins that replace or record them are the host's business, not these.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/host.hpp"

namespace marplune::desktop {

// Shows the box and returns the labels of its buttons as GTK holds them, declining answers first.
std::vector<std::string> show_gtk_message_box(const MessageBox& box, std::function<void(MessageAnswer)> done);

// Shows the picker over `parent` (may be null); `done` gets the chosen paths, or nullopt when the
// user cancels.
void show_gtk_file_picker(GtkWindow* parent, const FilePicker& picker,
                          std::function<void(std::optional<std::vector<std::string>>)> done);

}  // namespace marplune::desktop
