// Makes this program the child subreaper of everything it starts: a process whose parent ends is
// handed to the program instead of to init, so a bee's double-forked daemon can still be found
// among the program's children and killed. Each process adopted this way is reaped when it ends.
// The children the program started itself (see own_children.hpp) are never touched here: their
// owners wait for them by pid. Nothing waits on -1.
#pragma once

#include "common/app_error.hpp"

namespace marplune::platform {

// Becomes the subreaper and makes sure the "adopted-reaper" thread runs; later calls only check.
// The attribute stays with the process, and so does the thread: whatever was adopted once is
// this process's child for good and must be reaped whenever it ends, so the thread ends only with
// the process (joined as it exits).
Result<void> reap_adopted_orphans();

}  // namespace marplune::platform
