// The options the program gives the script runtime of its own web process. JavaScriptCore reads
// them from its process's environment (JSC_<option>), which the web process inherits from this
// one, and from nowhere the program could reach through WebKit's API. Values only: start-up puts
// them into the environment before the first web process starts, and every later one inherits them.
#pragma once

#include <array>
#include <string_view>

namespace marplune::desktop {

struct WebEngineOption {
  std::string_view variable;
  std::string_view value;
};

inline constexpr std::array kWebEngineOptions{
    // On a machine with 16 GB or more, the engine lets its young generation grow up to ten times
    // its usual size while collections come often, trading memory for fewer of them. A shown
    // flood makes them come often: every batch is garbage a moment later. The young generation
    // then reached 150 to 200 MiB and the web process swung between 380 and 560 MiB under `yes`;
    // without the allowance it stays at 30 to 40 MiB and the process near 370, at the same rate.
    WebEngineOption{"JSC_maxEdenSizeForRateLimitingMultiplier", "0"},
};

}  // namespace marplune::desktop
