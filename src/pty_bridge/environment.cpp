/*
 * Copies the process's environment block into a map, splitting each entry at its first "=", so
 * "A=b=c" gives A the value "b=c".
 */
#include "pty_bridge/environment.hpp"

#include <unistd.h>

#include <string_view>

namespace marplune::pty_bridge {

Environment program_environment() {
  Environment result;
  for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    // Entries without "=" or with an empty name are skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    result.insert_or_assign(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return result;
}

}  // namespace marplune::pty_bridge
