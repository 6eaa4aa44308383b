// The core's JSON type names and its text writers, without the body of nlohmann/json: for headers
// that only pass values by reference or name them in declarations, so that a unit parses the
// whole library (a large share of its compile time) only where it builds or reads values.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace marplune {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Compact text: no blanks outside strings; only '"', '\\' and control characters are escaped,
// non-ASCII is written as UTF-8 and invalid UTF-8 is replaced by U+FFFD rather than failing.
std::string to_compact(const Json& value);
std::string to_compact(const OrderedJson& value);
// Pretty text: one member per line, two blanks per level, no final line break.
std::string to_pretty(const Json& value);
std::string to_pretty(const OrderedJson& value);

}  // namespace marplune
