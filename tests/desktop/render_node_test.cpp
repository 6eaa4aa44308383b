/*
 * Checks has_usable_render_node against folders laid out like /dev/dri, each holding just the
 * entries its case names, so the result does not depend on the graphics hardware of the machine
 * running the test.
 */
#include "desktop/render_node.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace marplune::desktop {
namespace {

TEST(RenderNode, OnlyARenderNodeCounts) {
  struct Case {
    std::string label;
    std::vector<std::string> entries;
    bool usable;
  };
  const std::vector<Case> cases{
      {"no entries", {}, false},
      {"a display card only", {"card0"}, false},
      {"a render node", {"card0", "renderD128"}, true},
      {"a render node among others", {"by-path", "renderD129"}, true},
  };
  for (const auto& [label, entries, usable] : cases) {
    const testing::TempDir dri;
    for (const auto& name : entries) dri.write(name, "");
    EXPECT_EQ(has_usable_render_node(dri.path()), usable) << label;
  }
  // A folder that does not exist must count as no render node, not as an error.
  EXPECT_FALSE(has_usable_render_node("/nonexistent/dri")) << "no DRM at all";
}

}  // namespace
}  // namespace marplune::desktop
