/*
 * Starts a thread that names itself before running its body, and returns a failed start as text
 * instead of throwing.
 */
#include "common/named_thread.hpp"

#include <pthread.h>

#include <system_error>

namespace marplune {

std::string kernel_thread_name(std::string_view name) { return std::string(name.substr(0, kMaxKernelThreadName)); }

std::expected<std::thread, std::string> start_named_thread(std::string name, std::function<void()> body) {
  try {
    return std::thread([name = std::move(name), body = std::move(body)] {
      // Linux rejects a longer name outright instead of cutting it, hence the cut here; the result
      // is ignored, so body runs either way.
      pthread_setname_np(pthread_self(), kernel_thread_name(name).c_str());
      body();
    });
  } catch (const std::system_error& error) {
    return std::unexpected(describe_os_error(error.code()));
  }
}

}  // namespace marplune
