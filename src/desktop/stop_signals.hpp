// Ends the window's main loop when the program is asked to stop from outside (SIGTERM, SIGHUP,
// SIGINT), so the program leaves through the same path as when its window closes.
#pragma once

namespace marplune::desktop {

// Main loop only, before it runs. A signal sets `exit_code` to 0 and ends the loop; `exit_code`
// must outlive the loop.
void end_main_loop_on_stop_signals(int& exit_code);

}  // namespace marplune::desktop
