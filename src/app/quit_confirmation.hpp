// No bee outlives the program, and closing the window by accident does not lose running bees: a
// close while bees run is vetoed and the user is asked; OK kills every bee and exits with 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "desktop/host.hpp"

namespace marplune::app {

// What the quit flow needs of the bee registry.
struct BeeShutdown {
  std::function<std::unordered_map<std::string, std::uint32_t>()> running_pids;
  std::function<void()> kill_all;
};

inline constexpr std::string_view kQuitTitle = "Quit Marplune?";
std::string quit_question(std::size_t running);

// The window's close request (main loop). Returns true to keep the window open; the question is
// then asked from a thread of its own, so the loop runs on while the box is open.
bool on_close_requested(const desktop::HostPtr& host, const BeeShutdown& bees);

// The body of that thread: shows the box and waits for it; OK kills every bee and exits with 0.
void confirm_quit(desktop::HostPtr host, BeeShutdown bees, std::size_t running);

}  // namespace marplune::app
