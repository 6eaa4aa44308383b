// The query string of a request target, decoded the way HTML forms encode it ("+" is a blank,
// "%XX" a byte). A malformed escape or a value that is not UTF-8 makes the whole query unreadable.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marplune::mcp_server {

using QueryParameters = std::map<std::string, std::string>;

// `query` is the part after "?", without it. A repeated name keeps its first value.
std::optional<QueryParameters> parse_query(std::string_view query);

}  // namespace marplune::mcp_server
