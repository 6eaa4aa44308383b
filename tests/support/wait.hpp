// How a test waits for what another thread or process makes true: until it holds, with one bound
// that only a hang reaches. A loaded two-core machine makes a test slow, never red; a test that
// checks that something does not happen waits for its own stated time instead.
#pragma once

#include <chrono>
#include <functional>

namespace marplune::testing {

// Far beyond what any awaited start, end, reply or event takes on a loaded two-core machine, and
// well inside ctest's limit for one test, so a hang is reported where it waits.
inline constexpr std::chrono::seconds kHangLimit{120};

// Polls `condition` every few milliseconds until it holds (true) or `kHangLimit` has passed (false).
bool eventually(const std::function<bool()>& condition);

}  // namespace marplune::testing
