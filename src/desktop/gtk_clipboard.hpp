// The GTK backend's clipboard and the X PRIMARY selection. Main loop only: a read waits for the
// owner's answer in a loop of GTK's own, which goes on serving the window meanwhile.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <optional>
#include <string>

#include "desktop/host.hpp"

namespace marplune::desktop {

// nullopt when the clipboard (or the selection) holds no text, or no image.
std::optional<std::string> read_clipboard_text();
std::optional<ClipboardImage> read_clipboard_image();
std::expected<void, std::string> write_clipboard_image(const ClipboardImage& image);
std::optional<std::string> read_primary_selection_text(GdkDisplay* display);
void write_primary_selection_text(GdkDisplay* display, const std::string& text);

}  // namespace marplune::desktop
