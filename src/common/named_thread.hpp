// Starts a thread with a name that shows in logs, debuggers and /proc. Linux keeps 15 bytes of a
// thread name, so the kernel sees a cut name; a failure to name a thread is not a failure to start it.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "common/app_error.hpp"

namespace marplune {

// Linux's limit for a thread name, without the terminating NUL.
inline constexpr std::size_t kMaxKernelThreadName = 15;

std::string kernel_thread_name(std::string_view name);

// The error text is the system's reason the thread could not be created.
std::expected<std::thread, std::string> start_named_thread(std::string name, std::function<void()> body);

}  // namespace marplune
