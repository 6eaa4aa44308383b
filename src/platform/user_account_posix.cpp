#include "platform/user_account.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>

namespace marplune::platform {

std::string account_shell() {
  // Room for the account's entry; an entry larger than this is read as no entry.
  std::array<char, 4096> buffer;
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_shell != nullptr ? std::string(found->pw_shell) : std::string();
}

}  // namespace marplune::platform
