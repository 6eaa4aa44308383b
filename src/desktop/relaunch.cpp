#include "desktop/relaunch.hpp"

#include <unistd.h>

namespace marplune::desktop {

void relaunch(std::vector<std::string> argv) {
  std::vector<char*> arguments;
  for (std::string& argument : argv) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  execv("/proc/self/exe", arguments.data());
}

}  // namespace marplune::desktop
