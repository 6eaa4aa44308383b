// Writes an edited JSON value back into the text it was read from by changing only the members
// whose value changed: every other byte (the user's key order, a number's exact spelling such as
// a 23-digit integer, blanks, and the // and /* */ comments Gemini's settings allow) stays. Pure
// text in, text out; it knows object members and nothing of what the files mean.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/json_fwd.hpp"

namespace marplune::commands {

// Parses JSON that may hold // and /* */ comments. The error names where the text stops being
// JSON ("not valid JSON at line 3, column 7") or that it nests too deeply, in words of its own.
std::expected<Json, std::string> parse_commented_json(std::string_view text);

// `text` parses (parse_commented_json) to `before`; the result parses to `after`. Members are
// compared by value, so an unchanged member keeps its text even where the generic value could not
// hold its number exactly. A new member goes after the last one, indented as its neighbours; a
// value that is not an object on both sides is written whole.
std::string splice_json_changes(std::string_view text, const Json& before, const Json& after);

}  // namespace marplune::commands
