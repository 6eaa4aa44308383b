/*
 * An empty outer result becomes the closed-window error; otherwise the host's own success or error
 * text is returned unchanged.
 */
#include "app/host_notifier.hpp"

namespace marplune::app {

std::expected<void, std::string> HostNotifier::show(const std::string& title, const std::string& body) {
  auto shown = desktop::run_on_main<std::expected<void, std::string>>(
      *host_, [&] { return host_->show_notification(title, body); });
  if (!shown) return std::unexpected("the window has closed");
  return *shown;
}

}  // namespace marplune::app
