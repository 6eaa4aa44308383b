// Codex's config.toml edited as text: the program's table is found by the key path its header
// names, however it is spelt (bare, quoted or spaced keys, a comment after it), so everything but
// that table comes back byte for byte. Every result is parsed before it is accepted: a file that
// would end with two tables, a broken document or a leftover entry is refused and left as it was,
// for instance where the entry is written as an inline table or with dotted keys.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace marplune::commands {

// The url Codex is given for a server on `port`: the server's plain-POST route.
std::string codex_mcp_url(std::uint16_t port);

// The text without any table of the program's entry (its header, the keys and comments under it,
// its sub-tables) and, given a port, with one fresh table for it at the end. The error says, in
// plain words, why no safe edit exists and where.
std::expected<std::string, std::string> set_codex_table(std::string_view text, std::optional<std::uint16_t> port);

// Whether the text holds the program's entry in any form, also in a file that no longer parses
// because it holds the table twice.
bool has_codex_entry(std::string_view text);

// The url of the program's entry when the text is valid TOML and the entry is a table holding one.
std::optional<std::string> codex_entry_url(std::string_view text);

}  // namespace marplune::commands
