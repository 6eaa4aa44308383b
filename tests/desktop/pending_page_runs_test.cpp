#include "desktop/pending_page_runs.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace marplune::desktop {
namespace {

// A page whose process ended never finishes its runs: abandoning settles each one once, and an
// end that WebKit still reports later runs nothing a second time.
TEST(PendingPageRuns, EachRunSettlesOnceWhetherItFinishesOrThePageEnds) {
  PendingPageRuns runs;
  int first = 0, second = 0, third = 0;
  const auto a = runs.start([&] { ++first; });
  const auto b = runs.start([&] { ++second; });
  const auto c = runs.start([&] { ++third; });

  if (auto done = runs.finish(a)) done();
  EXPECT_EQ(runs.size(), 2u);
  for (auto& done : runs.abandon_all()) done();
  EXPECT_EQ(runs.size(), 0u);
  EXPECT_EQ(runs.finish(b), nullptr);
  EXPECT_EQ(runs.finish(c), nullptr);
  EXPECT_EQ(runs.finish(a), nullptr);
  EXPECT_EQ(std::tie(first, second, third), std::make_tuple(1, 1, 1));
}

}  // namespace
}  // namespace marplune::desktop
