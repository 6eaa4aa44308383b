// The commands' clipboard on the desktop layer: each access runs on the window's main loop and the
// calling command waits for it.
#pragma once

#include "commands/images/clipboard.hpp"
#include "desktop/host.hpp"

namespace marplune::app {

class HostClipboard final : public commands::Clipboard {
 public:
  explicit HostClipboard(desktop::HostPtr host) : host_(std::move(host)) {}
  std::optional<std::string> read_text() override;
  std::optional<commands::RgbaImage> read_image() override;
  std::expected<void, std::string> set_image(const commands::RgbaImage& image) override;
  std::optional<std::string> read_primary_text() override;
  std::expected<void, std::string> set_primary_text(const std::string& text) override;

 private:
  desktop::HostPtr host_;
};

}  // namespace marplune::app
