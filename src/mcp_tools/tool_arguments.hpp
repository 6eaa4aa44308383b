// How the tools read their arguments: by key, and only when the value has the expected JSON type.
// Anything else (a missing key, null, another type, arguments that are not an object) is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_fwd.hpp"

namespace marplune::mcp_tools {

std::optional<std::string> text_argument(const Json& arguments, std::string_view key);

// A member of the object kind; the pointer stays valid while `arguments` lives.
const Json* object_argument(const Json& arguments, std::string_view key);

// A non-negative integer written without fraction or exponent that fits in 64 bits.
std::optional<std::uint64_t> count_argument(const Json& arguments, std::string_view key);

}  // namespace marplune::mcp_tools
