// Writes an edited JSON value back into the text it was read from by changing only the members
// whose value changed: every other byte (the user's key order, a number's exact spelling such as
// a 23-digit integer, blanks, and the // and /* */ comments Gemini's settings allow) stays. Pure
// text in, text out; it knows object members and nothing of what the files mean.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fwd.hpp"

namespace marplune::commands {

// Parses JSON that may hold // and /* */ comments. The error names where the text stops being
// JSON ("not valid JSON at line 3, column 7") or that it nests too deeply, in words of its own.
std::expected<Json, std::string> parse_commented_json(std::string_view text);

// The document's top level as far as an edit of some of its members needs it: for an object, an
// object of those of `members` that it holds; any other top level whole. The text is checked whole
// (the errors are parse_commented_json's), but only those members' values are built, so a file of
// many megabytes costs the few kilobytes of what is edited instead of a tree ten times its size.
std::expected<Json, std::string> parse_json_members(std::string_view text, const std::vector<std::string>& members);

// `text` parses (parse_commented_json) to `before`, or holds `before`'s members at its top level
// (parse_json_members); afterwards it parses to `after` in their place. The text is changed where
// it stands, so a large file is never copied. Members are compared by value, so an unchanged
// member keeps its text even where the generic value could not hold its number exactly. A new
// member goes after the last one, indented as its neighbours; a value that is not an object on
// both sides is written whole. Says whether anything changed.
bool splice_json_changes(std::string& text, const Json& before, const Json& after);

}  // namespace marplune::commands
