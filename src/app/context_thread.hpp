// Builds the application context on a thread of its own with an 8 MiB stack, as start-up needs it
// before anything else exists. A builder that fails ends start-up with exit code 101.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "desktop/app_context.hpp"

namespace marplune::app {

inline constexpr std::size_t kContextThreadStack = 8u * 1024 * 1024;
inline constexpr int kStartupFailureExitCode = 101;

// Runs `builder` on the thread and waits for it; the error is the one line to report.
std::expected<desktop::AppContext, std::string> create_context(std::function<desktop::AppContext()> builder);

// create_context, or the error on standard error and exit code 101.
desktop::AppContext create_context_or_exit(std::function<desktop::AppContext()> builder);

}  // namespace marplune::app
