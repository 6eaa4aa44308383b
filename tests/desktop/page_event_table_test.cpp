// The core and the page name their events in one table each: src/common/page_events.hpp and
// frontend/src/core/events.ts, whose `listen` takes only the names of its table. These tests hold
// the two together, so an event renamed on one side fails here instead of going unheard in the
// running program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/event_sink.hpp"
#include "common/page_events.hpp"
#include "support/page_table_reader.hpp"

namespace marplune {
namespace {

using testing::read_page_interface_keys;

std::vector<std::string> page_names(const std::string& interface_name) {
  std::vector<std::string> names =
      read_page_interface_keys(testing::read_page_source(MARPLUNE_PAGE_EVENT_TABLE), interface_name);
  std::ranges::sort(names);
  return names;
}

template <std::size_t N>
std::vector<std::string> core_names(const std::array<std::string_view, N>& names) {
  std::vector<std::string> out(names.begin(), names.end());
  std::ranges::sort(out);
  return out;
}

TEST(PageEventTable, NamesEveryEventTheCoreSends) {
  const std::vector<std::string> page = page_names("CoreEvents");
  ASSERT_FALSE(page.empty()) << "no CoreEvents table in " << MARPLUNE_PAGE_EVENT_TABLE;
  EXPECT_EQ(page, core_names(kCoreEvents));
}

TEST(PageEventTable, NamesEveryPerBeeEventTheCoreSends) {
  const std::vector<std::string> page = page_names("CoreBeeEvents");
  ASSERT_FALSE(page.empty()) << "no CoreBeeEvents table in " << MARPLUNE_PAGE_EVENT_TABLE;
  EXPECT_EQ(page, core_names(kCoreBeeEventPrefixes));
}

// The page's own events travel through the core, which refuses a name outside its alphabet; one
// whose names could be a name the core sends would reach that event's listeners as well.
TEST(PageEventTable, ThePagesOwnEventsPassTheCoreAndShareNoNameWithIt) {
  const std::vector<std::string> page = page_names("PageBeeEvents");
  ASSERT_FALSE(page.empty()) << "no PageBeeEvents table in " << MARPLUNE_PAGE_EVENT_TABLE;
  std::vector<std::string_view> core(kCoreEvents.begin(), kCoreEvents.end());
  core.insert(core.end(), kCoreBeeEventPrefixes.begin(), kCoreBeeEventPrefixes.end());
  for (const std::string& prefix : page) {
    EXPECT_TRUE(is_valid_event_name(bee_event(prefix, "shop/web-1"))) << prefix;
    for (const std::string_view name : core) {
      EXPECT_FALSE(name.starts_with(prefix) || prefix.starts_with(name)) << prefix << " overlaps " << name;
    }
  }
}

// The reader itself: members laid out the way a formatter may leave them, with types that hold
// separators of their own, still read whole.
TEST(PageEventTable, ReaderTakesAnyLayout) {
  const std::string text = R"(export interface CoreEvents {
  // a comment
  "config:reloaded": QuabConfig;
  "hook:notify": { title?: string; body: "a;b" };
  plain?: Map<string, [number, string]>,
  "window:file-drop":
    | { paths: string[] }
    | ((e: Event<unknown>) => void);
  "bee:status:": StatusReport
}
export interface PageBeeEvents {})";
  const std::vector<std::string> expected = {"config:reloaded", "hook:notify", "plain", "window:file-drop",
                                             "bee:status:"};
  EXPECT_EQ(read_page_interface_keys(text, "CoreEvents"), expected);
  EXPECT_TRUE(read_page_interface_keys(text, "PageBeeEvents").empty());
}

}  // namespace
}  // namespace marplune
