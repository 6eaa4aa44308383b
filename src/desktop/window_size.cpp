/*
 * Converts the window size to and from one line of JSON and fits a stored size to a screen.
 * Parsing checks only form and int range, so a negative or huge size passes it; fit_window_size
 * must run before the size is used.
 */
#include "desktop/window_size.hpp"

#include <algorithm>
#include <limits>

#include "common/json.hpp"

namespace marplune::desktop {
namespace {

// Refuses fractions such as 800.0 as well as strings, and checks the range before narrowing to
// int.
std::optional<int> int_member(const Json& document, const char* key) {
  const auto member = document.find(key);
  if (member == document.end() || !member->is_number_integer()) return std::nullopt;
  const auto value = member->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<WindowSize> parse_window_size(std::string_view json) {
  auto document = parse_json(json);
  if (!document || !document->is_object()) return std::nullopt;
  const auto width = int_member(*document, "width");
  const auto height = int_member(*document, "height");
  const auto maximized = document->find("maximized");
  if (!width || !height || maximized == document->end() || !maximized->is_boolean()) return std::nullopt;
  return WindowSize{.width = *width, .height = *height, .maximized = maximized->get<bool>()};
}

std::string window_size_json(const WindowSize& size) {
  return to_compact(Json{{"width", size.width}, {"height", size.height}, {"maximized", size.maximized}}) + "\n";
}

WindowSize fit_window_size(WindowSize stored, ScreenArea screen, int min_width, int min_height) {
  // The screen limit is applied last and so wins: with a least width of 800, a stored 3000 on a
  // 1920 screen gives 1920, and a stored 500 on a 640 screen gives 640. The inner 1 rules out a
  // zero or negative size.
  const auto fit = [](int value, int least, int most) { return std::min(std::max(value, std::max(least, 1)), most); };
  if (screen.width <= 0 || screen.height <= 0) return {};
  return {.width = fit(stored.width, min_width, screen.width),
          .height = fit(stored.height, min_height, screen.height),
          .maximized = stored.maximized};
}

}  // namespace marplune::desktop
