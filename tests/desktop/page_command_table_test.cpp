// The page calls the core through typed functions whose command names and argument keys come from
// one table, frontend/src/core/commandTable.ts. These tests hold that table against the core's own
// declarations, so renaming a command or an argument key on either side fails here instead of
// failing silently in the running program.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_registry.hpp"
#include "desktop/plugins.hpp"

namespace marplune {
namespace {

using KeyTable = std::map<std::string, std::vector<std::string>>;

std::string page_table_text() {
  std::ifstream file(MARPLUNE_PAGE_COMMAND_TABLE);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Reads `export const <name> = { key: ["a", "b"], "quoted:key": [], ... }` out of the page's table:
// names bare or double-quoted, arrays of double-quoted strings, any layout, line comments skipped.
KeyTable read_page_table(const std::string& text, const std::string& name) {
  KeyTable table;
  const std::string opening = "export const " + name + " = {";
  std::size_t at = text.find(opening);
  if (at == std::string::npos) return table;
  at += opening.size();
  auto skip_space = [&] {
    while (at < text.size()) {
      if (std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
      } else if (text.compare(at, 2, "//") == 0) {
        at = text.find('\n', at);
        if (at == std::string::npos) at = text.size();
      } else {
        break;
      }
    }
  };
  auto word = [&]() -> std::string {
    skip_space();
    std::string out;
    if (at < text.size() && text[at] == '"') {
      const std::size_t end = text.find('"', at + 1);
      out = text.substr(at + 1, end - at - 1);
      at = end + 1;
      return out;
    }
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
      out += text[at++];
    return out;
  };
  auto take = [&](char expected) {
    skip_space();
    if (at < text.size() && text[at] == expected) {
      ++at;
      return true;
    }
    return false;
  };
  while (!take('}')) {
    const std::string command = word();
    if (command.empty() || !take(':') || !take('[')) return {};
    std::vector<std::string>& keys = table[command];
    while (!take(']')) {
      keys.push_back(word());
      take(',');
    }
    take(',');
  }
  return table;
}

TEST(PageCommandTable, NamesEveryCoreCommandWithTheKeysItsHandlerDeclares) {
  const KeyTable page = read_page_table(page_table_text(), "COMMAND_KEYS");
  ASSERT_FALSE(page.empty()) << "no COMMAND_KEYS table in " << MARPLUNE_PAGE_COMMAND_TABLE;
  const commands::CommandTable core = app::build_command_table();
  KeyTable declared;
  for (const std::string& name : core.names()) declared[name] = *core.keys(name);
  EXPECT_EQ(page, declared);
}

TEST(PageCommandTable, PluginCallsOfThePageExistWithTheKeysTheCoreReads) {
  const KeyTable page = read_page_table(page_table_text(), "PLUGIN_KEYS");
  ASSERT_FALSE(page.empty()) << "no PLUGIN_KEYS table in " << MARPLUNE_PAGE_COMMAND_TABLE;
  KeyTable core;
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
  const KeyTable expected = {
      {"kill_bee", {"beeId"}}, {"list_bees", {}}, {"plugin:dialog|open", {"title", "directory"}}};
  EXPECT_EQ(read_page_table(text, "COMMAND_KEYS"), expected);
}

}  // namespace
}  // namespace marplune
