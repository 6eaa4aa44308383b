// The window's size as kept between starts: read from a small file in the data folder when the
// window is made, written when the program ends. A size read back is a request, never trusted:
// it is fitted to the screen the window opens on and to the window's least size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marplune::desktop {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

// {"width": w, "height": h, "maximized": m}; nullopt for anything else (missing members, other
// types, sizes out of the int range).
std::optional<WindowSize> parse_window_size(std::string_view json);
std::string window_size_json(const WindowSize& size);

struct ScreenArea {
  int width = 0;
  int height = 0;
};

// The size to open at: at most the screen's work area, at least the window's least size (and
// never more than the screen, which wins when the two clash). A screen of no size fits nothing.
WindowSize fit_window_size(WindowSize stored, ScreenArea screen, int min_width, int min_height);

}  // namespace marplune::desktop
