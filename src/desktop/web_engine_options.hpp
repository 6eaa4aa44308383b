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
    // On a machine with 16 GB or more, the engine lets its young generation grow to eight times
    // the heap's least cycle (to 256 MiB) while collections come often, trading memory for fewer
    // of them. A shown flood makes them come often: every batch is garbage a moment later. The
    // young generation then reaches 150 to 200 MiB and the web process swings between 380 and 560
    // MiB under `yes`; without the allowance it stays at 30 to 40 MiB and the process near 370,
    // at the same rate.
    WebEngineOption{"JSC_maxEdenSizeForRateLimitingMultiplier", "0"},
    // After a full collection the engine lets the heap grow to about four times what survived
    // (twice on smaller machines), and to at least 32 MiB, before the next one. What survives is
    // 9 to 14 MiB, and a shown flood's batches are garbage a moment later: each tooth of the saw
    // then reaches 40 MiB. Twice what survived, and at least 16 MiB, keeps it under 33 MiB and the
    // web process about 10 MiB lower under `yes`, for twice the collections at the same rate.
    WebEngineOption{"JSC_heapGrowthMaxIncrease", "1"},
    WebEngineOption{"JSC_largeHeapSize", "16777216"},
};

}  // namespace marplune::desktop
