// The environment this process was started with, read from the operating system as it stands now,
// for programs started with it or on top of it.
#pragma once

#include <map>
#include <string>

namespace marplune::platform {

// Every variable of this process. An entry without a name is skipped; a name given twice keeps its
// first value, the one the process itself reads.
std::map<std::string, std::string> program_environment();

}  // namespace marplune::platform
