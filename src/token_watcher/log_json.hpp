// Small JSON reading rules shared by the session-log parsers: one line as one document, object
// paths, and the integer test the usage figures need.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "common/json_fwd.hpp"

namespace marplune::token_watcher {

// One line as one JSON document (white space may follow it, nothing else); nothing otherwise.
std::optional<Json> parse_log_line(std::string_view line);

// The value reached by following `keys` through nested objects (what the JSON pointer
// "/k1/k2/..." names for keys that are not array indices); null when any step is missing.
const Json* find_path(const Json& document, std::initializer_list<std::string_view> keys);

// The value when it is an integer from 0 to 2^64 - 1; fractions, negatives and other types give nothing.
std::optional<std::uint64_t> non_negative_integer(const Json& value);

// False only when no JSON string of `line` can be `word`: it appears nowhere and no \u escape
// could spell it. Lets the parsers pass over the bulk of a log without parsing it, with the same
// figures as a full parse.
bool may_mention(std::string_view line, std::string_view word);

}  // namespace marplune::token_watcher
