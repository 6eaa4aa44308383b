#include "commands/agent_tools/codex_config_toml.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

TEST(RemoveTomlTable, DropsTheTableUpToTheNextBracketLine) {
  const struct {
    std::string text, expected;
  } rows[] = {
      {"", ""},
      {"[mcp_servers.marplune]\nurl = \"http://localhost:3000/mcp\"\n", ""},
      // Carriage returns go everywhere; the other table and the blank line before ours stay.
      {"model = \"o3\"\r\n\r\n[mcp_servers.marplune]\r\nurl = \"http://localhost:3000/mcp\"\r\n\r\n"
       "[profiles.fast]\r\nmodel = \"mini\"\r\n",
       "model = \"o3\"\n\n[profiles.fast]\nmodel = \"mini\"\n"},
      // Blanks around the header still make it the header; comments and blanks inside the table go;
      // a sub-table of ours and an array of tables open with "[" and stay.
      {"  [mcp_servers.marplune] \t\nurl = 1\n# note\n\n[mcp_servers.marplune.env]\nA = 1\n",
       "[mcp_servers.marplune.env]\nA = 1\n"},
      {"[mcp_servers.marplune]\nurl = 1\n[[tools]]\nx = 1", "[[tools]]\nx = 1\n"},
      // White space is Unicode's: a no-break or ideographic space trims like a blank.
      {"\u3000[mcp_servers.marplune]\u00a0\nurl = 1\n\u2003\n[x]\n", "[x]\n"},
      {"a = 1\n[mcp_servers.marplune]\nurl = 1\n[x]\nb = 2\n[mcp_servers.marplune]\nurl = 2\n", "a = 1\n[x]\nb = 2\n"},
      // The header inside a comment or a longer line is not the header.
      {"# [mcp_servers.marplune]\nkey = 1\n", "# [mcp_servers.marplune]\nkey = 1\n"},
      {"x = \"[mcp_servers.marplune]\"\n", "x = \"[mcp_servers.marplune]\"\n"},
      // Empty lines at the end go, a line of blanks is not empty; a last line gets its line feed.
      {"a = 1\n\n\n\n", "a = 1\n"},
      {"a = 1\n  \n", "a = 1\n  \n"},
      {"\n\n", "\n"},
      {"a = 1", "a = 1\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(remove_toml_table(row.text), row.expected) << row.text;
}

TEST(CodexMcpTable, PointsAtThePlainPostRoute) {
  EXPECT_EQ(codex_mcp_table(4000), "\n[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n");
  EXPECT_EQ(remove_toml_table("a = 1\n" + codex_mcp_table(65535)), "a = 1\n");
}

}  // namespace
}  // namespace marplune::commands
