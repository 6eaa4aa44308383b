// Reads the tables of the page's TypeScript that tests hold against the core's own declarations:
// `export const NAME = { key: ["a", "b"], ... }` and `export interface NAME { key: Type; ... }`.
// Names bare or double-quoted, any layout, line comments skipped; it reads no other TypeScript.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace marplune::testing {

// The whole text of a page source file; empty when it cannot be read.
std::string read_page_source(const std::string& path);

using PageKeyTable = std::map<std::string, std::vector<std::string>>;

// `export const <name> = { key: ["a", "b"], ... }`: each key with its strings in order. Empty when
// the table is absent or not of that shape.
PageKeyTable read_page_key_table(std::string_view text, std::string_view name);

// The keys of `export interface <name> { key: Type; ... }` in their order; the types are skipped.
// Empty when the interface is absent or not of that shape.
std::vector<std::string> read_page_interface_keys(std::string_view text, std::string_view name);

}  // namespace marplune::testing
