// The system clipboard as the commands need it. The desktop layer implements it on the window's
// main loop; tests use an in-memory one.
#pragma once

#include <optional>
#include <string>

#include "commands/images/png_codec.hpp"

namespace marplune::commands {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // nullopt when the clipboard cannot be read or holds no text.
  virtual std::optional<std::string> read_text() = 0;
  // nullopt when the clipboard cannot be read or holds no image.
  virtual std::optional<RgbaImage> read_image() = 0;
  // Replaces the clipboard's content; the error is the layer's text.
  virtual std::expected<void, std::string> set_image(const RgbaImage& image) = 0;
  // The X PRIMARY selection, which a middle click pastes; nullopt when it holds no text.
  virtual std::optional<std::string> read_primary_text() = 0;
  // Replaces the PRIMARY selection; the error is the layer's text.
  virtual std::expected<void, std::string> set_primary_text(const std::string& text) = 0;
};

}  // namespace marplune::commands
