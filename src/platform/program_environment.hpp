// The environment this process was started with, read from the operating system as it stands now,
// for programs started with it or on top of it; and the variables this process adds for its own
// web engine alone, which those programs never see.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/app_error.hpp"

namespace marplune::platform {

// Every variable of this process but the engine's own (below). An entry without a name is skipped;
// a name given twice keeps its first value, the one the process itself reads.
std::map<std::string, std::string> program_environment();

// The variables as the "NAME=value" entries a new program's environment is made of.
std::vector<std::string> environment_entries(const std::map<std::string, std::string>& variables);

// Takes the variables this program gives every bee (its instance's mark, the bee's id, the
// queen's port) out of its own environment where it inherited them: started from a bee's shell,
// the program would otherwise pass that other instance's marks on to everything it starts, and a
// later clean-up would take those for processes of that instance. Call it at start-up, before any
// thread reads the environment.
void drop_inherited_bee_variables();

// Puts a variable into this process's environment for the web engine's processes, which inherit
// it and read some of their options nowhere else. program_environment() leaves it out, so bees,
// git and the other programs started from here run as they would without it. A variable the
// user already set is theirs: it stays as it is and goes on reaching every program. Call it at
// start-up, before any thread reads the environment.
Result<void> set_engine_only_variable(const std::string& name, const std::string& value);

}  // namespace marplune::platform
