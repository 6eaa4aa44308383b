// The page calls the core through typed functions whose command names and argument keys come from
// one table, frontend/src/core/commandTable.ts. These tests hold that table against the core's own
// declarations, so renaming a command or an argument key on either side fails here instead of
// failing silently in the running program.
#include <gtest/gtest.h>

#include <string>

#include "app/command_registry.hpp"
#include "desktop/plugins.hpp"
#include "support/page_table_reader.hpp"

namespace marplune {
namespace {

using testing::PageKeyTable;
using testing::read_page_key_table;

std::string page_table_text() { return testing::read_page_source(MARPLUNE_PAGE_COMMAND_TABLE); }

TEST(PageCommandTable, NamesEveryCoreCommandWithTheKeysItsHandlerDeclares) {
  const PageKeyTable page = read_page_key_table(page_table_text(), "COMMAND_KEYS");
  ASSERT_FALSE(page.empty()) << "no COMMAND_KEYS table in " << MARPLUNE_PAGE_COMMAND_TABLE;
  const commands::CommandTable core = app::build_command_table();
  PageKeyTable declared;
  for (const std::string& name : core.names()) declared[name] = *core.keys(name);
  EXPECT_EQ(page, declared);
}

TEST(PageCommandTable, PluginCallsOfThePageExistWithTheKeysTheCoreReads) {
  const PageKeyTable page = read_page_key_table(page_table_text(), "PLUGIN_KEYS");
  ASSERT_FALSE(page.empty()) << "no PLUGIN_KEYS table in " << MARPLUNE_PAGE_COMMAND_TABLE;
  PageKeyTable core;
  for (auto& [name, keys] : desktop::plugin_command_keys()) core[name] = keys;
  for (const auto& [name, keys] : page) {
    auto found = core.find(name);
    ASSERT_NE(found, core.end()) << name << " is called by the page but not run by the core";
    EXPECT_EQ(keys, found->second) << name;
  }
}

// The reader itself: a table laid out the way a formatter may leave it still reads whole.
TEST(PageCommandTable, ReaderTakesAnyLayout) {
  const std::string text = R"(export const COMMAND_KEYS = {
  // a comment
  kill_bee: ["beeId"],
  list_bees: [],
  "plugin:dialog|open": [
    "title",
    "directory",
  ],
} as const;)";
  const PageKeyTable expected = {
      {"kill_bee", {"beeId"}}, {"list_bees", {}}, {"plugin:dialog|open", {"title", "directory"}}};
  EXPECT_EQ(read_page_key_table(text, "COMMAND_KEYS"), expected);
}

}  // namespace
}  // namespace marplune
