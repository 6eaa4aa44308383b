// A TOML document cut into its top-level statements (table headers, key/value pairs, blank and
// comment lines), each with the byte range it covers and its key path decoded from whatever
// spelling the file uses. Values are skipped, never read: this only says where things are, so a
// text edit can move whole statements. Full checking of the document is left to a TOML parser.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::commands {

struct TomlStatement {
  enum class Kind { Table, ArrayOfTables, KeyValue, Blank, Comment };
  Kind kind;
  // A header's table path, or a pair's dotted key (relative to the table it stands in).
  std::vector<std::string> path;
  // From the start of its first line to past the line break of its last.
  std::size_t begin, end;
  // A pair's value, from its first byte to past its last; empty for every other kind.
  std::size_t value_begin, value_end;
};

struct TomlScanError {
  std::size_t line;  // 1-based
};

std::expected<std::vector<TomlStatement>, TomlScanError> scan_toml_statements(std::string_view text);

}  // namespace marplune::commands
