#include "mcp_tools/queen_bee_ids.hpp"

#include <gtest/gtest.h>

#include "mcp_tools/fake_tool_services.hpp"

namespace marplune::mcp_tools {
namespace {

TEST(BeeIdSlug, KeepsLettersNumbersAndDashesAndTurnsEverythingElseIntoOneUnderscore) {
  struct Case {
    std::string name;
    std::string slug;
  };
  const std::vector<Case> cases{
      {"Code Reviewer", "Code_Reviewer"},
      {"two  spaces", "two__spaces"},
      {"a.b/c\\d_e", "a_b_c_d_e"},
      {"x-1", "x-1"},
      {"", ""},
      {"Café Straße", "Café_Straße"},
      {"Ωμέγα Дом", "Ωμέγα_Дом"},
      {"漢字", "漢字"},
      {"x²Ⅻ½", "x²Ⅻ½"},  // No, Nl and No numbers stay
      {"ok🐝", "ok_"},   // one emoji, one underscore, though it is four bytes
      {"tab\there", "tab_here"},
  };
  for (const auto& c : cases) EXPECT_EQ(bee_id_slug(c.name), c.slug) << c.name;
}

// Two spawns with one name in one millisecond get two ids, or the second replaces the first bee:
// ids move on by a millisecond when the clock has not.
TEST(QueenBeeIdAllocator, NeverRepeatsAnIdWhenTheClockStandsStillOrGoesBack) {
  testing::FixedClock clock(1000);
  QueenBeeIdAllocator ids(clock);
  EXPECT_EQ(ids.next_id("Test Runner"), "queen/Test_Runner-1000");
  EXPECT_EQ(ids.next_id("Test Runner"), "queen/Test_Runner-1001");
  clock.millis = 500;
  EXPECT_EQ(ids.next_id(""), "queen/-1002");
  clock.millis = 5000;
  EXPECT_EQ(ids.next_id("x"), "queen/x-5000");
}

TEST(QueenBeeIdAllocator, AClockBeforeTheEpochCountsAsZero) {
  testing::FixedClock clock(-42);
  QueenBeeIdAllocator ids(clock);
  EXPECT_EQ(ids.next_id("a"), "queen/a-0");
}

TEST(QueenBeeId, PrefixMarksOnlyIdsThatBeginWithIt) {
  EXPECT_TRUE(is_queen_bee_id("queen/a-1"));
  EXPECT_FALSE(is_queen_bee_id("queen"));
  EXPECT_FALSE(is_queen_bee_id("Queen/a-1"));
}

}  // namespace
}  // namespace marplune::mcp_tools
