/*
 * Typed lookups over a JSON object, built on one shared helper that finds the key; each reader
 * then checks the kind.
 */
#include "mcp_tools/tool_arguments.hpp"

#include "common/json.hpp"

namespace marplune::mcp_tools {
namespace {

// Points into `arguments`. A key holding JSON null yields a pointer to that null, which the
// callers' type checks turn away.
const Json* member(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> text_argument(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

const Json* object_argument(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<std::uint64_t> count_argument(const Json& arguments, std::string_view key) {
  const Json* value = member(arguments, key);
  if (value == nullptr) return std::nullopt;
  // The reader keeps "10.0" and "1e3" as floating-point numbers, so only integers written as
  // such reach these two branches.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // Signed values come second: 18446744073709551615 is also an integer, and read as int64 it would
  // look negative. Here -1 is refused.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return std::nullopt;
}

}  // namespace marplune::mcp_tools
