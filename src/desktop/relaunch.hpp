// A restart of the program in place of this process, for the restart the page asks for once the
// window's loop has ended and the bees are gone.
#pragma once

#include <string>
#include <vector>

namespace marplune::desktop {

// Replaces this process with a fresh start of the same program with `argv` and `environment`
// ("NAME=value" each); returns only when that start failed, and the process then goes on to exit
// as it would have without the restart.
void relaunch(std::vector<std::string> argv, std::vector<std::string> environment);

}  // namespace marplune::desktop
