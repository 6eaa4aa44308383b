// The Windows tree kill is a command line: kept here as a rule, not run on this platform.
#include "platform/process_tree.hpp"

namespace marplune::platform {

std::vector<std::string> taskkill_arguments(std::uint32_t pid) {
  return {"taskkill", "/PID", std::to_string(pid), "/T", "/F"};
}

}  // namespace marplune::platform
