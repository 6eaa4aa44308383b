// What the user database says about the user this process runs as.
#pragma once

#include <string>

namespace marplune::platform {

// The login shell of the account; empty when the account has none or cannot be read.
std::string account_shell();

}  // namespace marplune::platform
