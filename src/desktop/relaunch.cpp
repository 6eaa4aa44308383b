/*
 * Starts the running executable again in this process through /proc/self/exe, with the given
 * arguments and environment.
 */
#include "desktop/relaunch.hpp"

#include <unistd.h>

namespace marplune::desktop {
namespace {

// The pointers borrow the strings' buffers, so the texts must stay alive and unchanged; execve
// needs the closing null.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void relaunch(std::vector<std::string> argv, std::vector<std::string> environment) {
  execve("/proc/self/exe", pointers_to(argv).data(), pointers_to(environment).data());
}

}  // namespace marplune::desktop
