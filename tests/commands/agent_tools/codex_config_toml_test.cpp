#include "commands/agent_tools/codex_config_toml.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

constexpr const char* kTable4000 = "[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n";

// A header is found in every spelling, not as the trimmed line byte for byte: a comment after it
// or quotes in it would make the edit miss the table and append a second one, and Codex then
// refuses the whole file.
TEST(SetCodexTable, RemovesTheTableInEverySpellingAndKeepsEverythingElse) {
  const struct {
    std::string text, expected;
  } rows[] = {
      {"", ""},
      {"[mcp_servers.marplune]\nurl = \"http://localhost:3000/mcp\"\n", ""},
      {"[mcp_servers.marplune] # added by hand\nurl = 1\n[x]\n", "[x]\n"},
      {"[mcp_servers.\"marplune\"]\nurl = 1\n", ""},
      {"[ mcp_servers . 'marplune' ]\t\nurl = 1\n", ""},
      {"[mcp_servers.\"marplun\\u0065\"]\nurl = 1\n", ""},
      // The user's line endings stay; the blank line before the table and the next table stay.
      {"model = \"o3\"\r\n\r\n[mcp_servers.marplune]\r\nurl = \"http://localhost:3000/mcp\"\r\n\r\n"
       "[profiles.fast]\r\nmodel = \"mini\"\r\n",
       "model = \"o3\"\r\n\r\n[profiles.fast]\r\nmodel = \"mini\"\r\n"},
      // The entry's sub-tables go with it; a comment right above the next header describes that one.
      {"[mcp_servers.marplune]\nurl = 1\n[mcp_servers.marplune.env]\nA = 1\n\n# work\n[mcp_servers.work]\nurl = 2\n",
       "# work\n[mcp_servers.work]\nurl = 2\n"},
      // Two copies, as an older edit left them: both go.
      {"a = 1\n[mcp_servers.marplune]\nurl = 1\n[x]\nb = 2\n[mcp_servers.marplune]\nurl = 2\n", "a = 1\n[x]\nb = 2\n"},
      // What only looks like the header: a comment, a string, a line inside a multi-line string.
      {"# [mcp_servers.marplune]\nkey = 1\n", "# [mcp_servers.marplune]\nkey = 1\n"},
      {"x = \"[mcp_servers.marplune]\"\n", "x = \"[mcp_servers.marplune]\"\n"},
      {"note = \"\"\"\n[mcp_servers.marplune]\nurl = 1\n\"\"\"\n",
       "note = \"\"\"\n[mcp_servers.marplune]\nurl = 1\n\"\"\"\n"},
      {"[mcp_servers.marplune-old]\nurl = 1\n", "[mcp_servers.marplune-old]\nurl = 1\n"},
      // Nothing outside the table changes: not the empty lines at the end, not a missing last line break.
      {"a = 1\n\n\n\n", "a = 1\n\n\n\n"},
      {"a = 1\n  \n", "a = 1\n  \n"},
      {"a = 1", "a = 1"},
      // The user's comments stay wherever they stand: above, inside, after and at the end of the table.
      {"# NOTE-A about the server\n[mcp_servers.marplune]\n# inside\nurl = 1 # trailing\n\n# NOTE-B\n"
       "[profiles.home]\nx = 1\n# at the end\n",
       "# NOTE-A about the server\n# inside\n# NOTE-B\n[profiles.home]\nx = 1\n# at the end\n"},
      {"a = 1\n\n[mcp_servers.marplune]\nurl = 1\n# last words\n", "a = 1\n\n# last words\n"},
      // A table in the middle leaves the blank line before it; one at the end takes its separating
      // empty lines along, so adding and removing it gives the file back.
      {"a = 1\n\n[mcp_servers.marplune]\nurl = 1\n\n[b]\nc = 2\n", "a = 1\n\n[b]\nc = 2\n"},
      {"a = 1\r\n\r\n[mcp_servers.marplune]\r\nurl = 1\r\n", "a = 1\r\n"},
  };
  for (const auto& row : rows) {
    const auto result = set_codex_table(row.text, std::nullopt);
    ASSERT_TRUE(result.has_value()) << row.text << ": " << result.error();
    EXPECT_EQ(*result, row.expected) << row.text;
  }
}

TEST(SetCodexTable, ReplacesTheTableWithOneForThePort) {
  const struct {
    std::string text, expected;
  } rows[] = {
      {"", std::string("\n") + kTable4000},
      {"ratio = 1.50\r\n", "ratio = 1.50\r\n\r\n[mcp_servers.marplune]\r\nurl = \"http://localhost:4000/mcp\"\r\n"},
      {"a = 1", "a = 1\n\n[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n"},
      {"a = 1\n\n", "a = 1\n\n[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n"},
      // An existing table stays where it is; only its url's value changes, in whatever spelling, with
      // the comments above, inside and after it and the keys the user added.
      {"# NOTE-A\n[mcp_servers.marplune] # added by hand\nurl = \"http://localhost:3000/mcp\"\n# inside\n\n"
       "[profiles.work]\nx = 1\n# NOTE-B\n[profiles.home]\ny = 2\n",
       "# NOTE-A\n[mcp_servers.marplune] # added by hand\nurl = \"http://localhost:4000/mcp\"\n# inside\n\n"
       "[profiles.work]\nx = 1\n# NOTE-B\n[profiles.home]\ny = 2\n"},
      {"[mcp_servers.\"marplune\"]\nstartup_timeout_sec = 5\nurl = 'http://localhost:3000/mcp'\n",
       "[mcp_servers.\"marplune\"]\nstartup_timeout_sec = 5\nurl = \"http://localhost:4000/mcp\"\n"},
      {"[a]\r\nk = 1\r\n[mcp_servers.marplune]\r\nurl=\"http://localhost:3000/mcp\"  # ours\r\n[b]\r\n",
       "[a]\r\nk = 1\r\n[mcp_servers.marplune]\r\nurl=\"http://localhost:4000/mcp\"  # ours\r\n[b]\r\n"},
      // A table without a url gets one right under its header; its sub-tables stay.
      {"[mcp_servers.marplune]\n# mine\n[mcp_servers.marplune.env]\nA = \"1\"\n",
       "[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n# mine\n[mcp_servers.marplune.env]\nA = \"1\"\n"},
      {"a = 1\n[mcp_servers.marplune]", "a = 1\n[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n"},
      // A second copy, as an older edit left it, goes; the first is the one kept.
      {"[mcp_servers.marplune]\nurl = \"a\"\n[x]\nb = 2\n[mcp_servers.marplune]\nurl = \"b\"\n",
       "[mcp_servers.marplune]\nurl = \"http://localhost:4000/mcp\"\n[x]\nb = 2\n"},
  };
  for (const auto& row : rows) {
    const auto result = set_codex_table(row.text, 4000);
    ASSERT_TRUE(result.has_value()) << row.text << ": " << result.error();
    EXPECT_EQ(*result, row.expected) << row.text;
    EXPECT_EQ(set_codex_table(*result, 4000).value_or("<error>"), *result) << "a second edit changes nothing";
  }
  for (const std::string text : {"", "a = 1\n", "a = 1\r\n[b]\r\nc = 2\r\n", "# only a comment\n"}) {
    const auto added = set_codex_table(text, 4000);
    ASSERT_TRUE(added.has_value()) << text;
    EXPECT_EQ(set_codex_table(*added, std::nullopt), text) << "adding and removing gives the file back";
  }
}

TEST(SetCodexTable, RefusesWhatItCannotEditSafely) {
  const std::string inline_entry =
      "mcp_servers.marplune at line 2 is written as an inline table or with dotted keys, which cannot be "
      "rewritten safely; edit it by hand or write it as a [mcp_servers.marplune] table";
  const struct {
    std::string text;
    std::optional<std::uint16_t> port;
    std::string error;
  } rows[] = {
      {"[mcp_servers]\nmarplune = { url = \"http://localhost:3000/mcp\" }\n", 4000, inline_entry},
      {"[mcp_servers]\nmarplune = { url = \"http://localhost:3000/mcp\" }\n", std::nullopt, inline_entry},
      {"model = \"o3\"\nmcp_servers.marplune.url = \"http://localhost:3000/mcp\"\n", std::nullopt,
       "mcp_servers.marplune at line 2 is written as an inline table or with dotted keys, which cannot be "
       "rewritten safely; edit it by hand or write it as a [mcp_servers.marplune] table"},
      {"mcp_servers = { work = { url = \"u\" } }\n", 4000,
       "mcp_servers at line 1 is written as an inline table or with dotted keys, which cannot be rewritten safely; "
       "edit it by hand or write it as a [mcp_servers.marplune] table"},
      {"model = \n", 4000, "it is not valid TOML (line 1), so Codex cannot read it either"},
      {"[a]\nx = 1\n[a]\n", std::nullopt, "it is not valid TOML (line 3, column 1), so Codex cannot read it either"},
  };
  for (const auto& row : rows) {
    const auto result = set_codex_table(row.text, row.port);
    ASSERT_FALSE(result.has_value()) << row.text << " gave " << *result;
    EXPECT_EQ(result.error(), row.error) << row.text;
  }
  // Beside an inline mcp_servers that holds no entry of ours, removing has nothing to do.
  EXPECT_EQ(set_codex_table("mcp_servers = { work = { url = \"u\" } }\n", std::nullopt),
            "mcp_servers = { work = { url = \"u\" } }\n");
}

TEST(CodexEntry, IsFoundInAnyFormAndItsUrlOnlyInAValidFile) {
  const struct {
    std::string text;
    bool present;
    std::optional<std::string> url;
  } rows[] = {
      {"", false, std::nullopt},
      {"# [mcp_servers.marplune]\n", false, std::nullopt},
      {"[mcp_servers.\"marplune\"] # mine\nurl = \"http://localhost:4000/mcp\"\n", true, "http://localhost:4000/mcp"},
      {"mcp_servers.marplune.url = \"u\"\n", true, "u"},
      {"[mcp_servers.marplune]\nurl = 7\n", true, std::nullopt},
      {"[mcp_servers.marplune]\nurl = \"a\"\n[mcp_servers.marplune]\nurl = \"b\"\n", true, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(has_codex_entry(row.text), row.present) << row.text;
    EXPECT_EQ(codex_entry_url(row.text), row.url) << row.text;
  }
}

}  // namespace
}  // namespace marplune::commands
