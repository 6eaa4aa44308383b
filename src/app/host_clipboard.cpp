/*
 * Folds two layers of result into one: the outer is empty when the closure did not run on the main
 * loop, the inner is the host's own answer. Reads turn either kind of absence into nullopt, while
 * writes report a missing outer result as a closed window.
 */
#include "app/host_clipboard.hpp"

namespace marplune::app {

std::optional<std::string> HostClipboard::read_text() {
  auto text = desktop::run_on_main<std::optional<std::string>>(*host_, [this] { return host_->clipboard_text(); });
  return text ? *text : std::nullopt;
}

std::optional<commands::RgbaImage> HostClipboard::read_image() {
  auto image =
      desktop::run_on_main<std::optional<desktop::ClipboardImage>>(*host_, [this] { return host_->clipboard_image(); });
  if (!image || !*image) return std::nullopt;
  return commands::RgbaImage{(*image)->width, (*image)->height, std::move((*image)->pixels)};
}

std::expected<void, std::string> HostClipboard::set_image(const commands::RgbaImage& image) {
  auto set = desktop::run_on_main<std::expected<void, std::string>>(*host_, [&] {
    return host_->set_clipboard_image({.width = image.width, .height = image.height, .pixels = image.pixels});
  });
  if (!set) return std::unexpected("the window has closed");
  return *set;
}

std::optional<std::string> HostClipboard::read_primary_text() {
  auto text =
      desktop::run_on_main<std::optional<std::string>>(*host_, [this] { return host_->primary_selection_text(); });
  return text ? *text : std::nullopt;
}

std::expected<void, std::string> HostClipboard::set_primary_text(const std::string& text) {
  // No result of the setter is passed on, so the closure returns true just to tell a completed run
  // from an empty result.
  auto set = desktop::run_on_main<bool>(*host_, [&] {
    host_->set_primary_selection_text(text);
    return true;
  });
  if (!set) return std::unexpected("the window has closed");
  return {};
}

}  // namespace marplune::app
