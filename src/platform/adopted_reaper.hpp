// Makes this program the child subreaper of everything it starts: a process whose parent ends is
// handed to the program instead of to init, so a bee's double-forked daemon can still be found
// among the program's children and killed. Every child the program is handed and nobody waits for
// is reaped when it ends: orphans of bees and of the program's own launches, and what an image the
// program replaced (a restart execs it again) left running. The children the program started
// itself (see own_children.hpp) and those a library waits for are never touched: nothing reaps an
// ended child it only peeked at unless it is nobody else's.
#pragma once

#include "common/app_error.hpp"

namespace marplune::platform {

// Becomes the subreaper and makes sure the "adopted-reaper" thread runs; later calls only check.
// The attribute stays with the process, and so does the thread: whatever was adopted once is
// this process's child for good and must be reaped whenever it ends, so the thread ends only with
// the process (joined as it exits). The first call comes before anything of this image starts a
// child: the children the process has then are a replaced image's, which nobody here waits for.
Result<void> reap_adopted_orphans();

}  // namespace marplune::platform
