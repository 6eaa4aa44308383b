// The program's start-up step: shared state, the window and its event loop, and the exit path.
#pragma once

namespace marplune::app {

// Returns the process exit code.
int run(int argc, char** argv);

}  // namespace marplune::app
