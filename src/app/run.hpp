// The program's start-up step: the application context, the window, the shared state, the
// command dispatcher and the setup step, then the event loop, and the exit path that kills every bee.
#pragma once

namespace marplune::app {

// Returns the process exit code: 0 after the quit confirmation, 101 when start-up fails.
int run(int argc, char** argv);

}  // namespace marplune::app
