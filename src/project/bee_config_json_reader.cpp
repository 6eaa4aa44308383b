// BeeConfig from the JSON value of a command argument, in its object and its array form.
#include <array>
#include <string_view>

#include "project/bee_config.hpp"

#include "common/json.hpp"

namespace marplune::project {
namespace {

// Either the value read or the finished error text, which the readers hand up unchanged until
// from_command_arg returns it.
template <typename T>
using Decoded = std::expected<T, std::string>;

// Scalars are shown with their value, lists and objects by kind alone, so a large argument does
// not end up in the message.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return "string " + to_compact(value);
    case Json::value_t::boolean: return "boolean `" + to_compact(value) + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + to_compact(value) + "`";
    case Json::value_t::number_float: return "floating point `" + to_compact(value) + "`";
    case Json::value_t::null: return "null";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// For example, 5 where text is wanted gives "invalid type: integer `5`, expected a string".
std::unexpected<std::string> mismatch(const Json& found, std::string_view expected) {
  return std::unexpected("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Decoded<std::string> text(const Json& value) {
  if (!value.is_string()) return mismatch(value, "a string");
  return value.get<std::string>();
}

// An explicit null and a member left out of the object form both end as nullopt; an empty string
// stays a value.
Decoded<std::optional<std::string>> optional_text(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return text(value);
}

// Only true and false pass: 1 and the string "true" are errors.
Decoded<bool> boolean(const Json& value) {
  if (!value.is_boolean()) return mismatch(value, "a boolean");
  return value.get<bool>();
}

// Null does not stand for an empty list here, and the first item that is not a string fails the
// whole list.
Decoded<std::vector<std::string>> text_list(const Json& value) {
  if (!value.is_array()) return mismatch(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& item : value) {
    auto read = text(item);
    if (!read) return std::unexpected(read.error());
    out.push_back(std::move(*read));
  }
  return out;
}

// Values must already be strings: {"PORT": 3000} is an error, not "3000".
Decoded<std::unordered_map<std::string, std::string>> text_map(const Json& value) {
  if (!value.is_object()) return mismatch(value, "a map");
  std::unordered_map<std::string, std::string> out;
  for (const auto& [name, member] : value.items()) {
    auto read = text(member);
    if (!read) return std::unexpected(read.error());
    out.emplace(name, std::move(*read));
  }
  return out;
}

// Leaves the field at its default when the value failed, and passes the error on.
template <typename T, typename Field>
Decoded<void> assign(Decoded<T> value, Field& field) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// Reads field `index` (declared order) from `value` into `config`.
Decoded<void> read_field(std::size_t index, const Json& value, BeeConfig& config) {
  switch (index) {
    case 0: return assign(text(value), config.command);
    case 1: return assign(optional_text(value), config.working_dir);
    case 2: return assign(boolean(value), config.auto_start);
    case 3: return assign(boolean(value), config.auto_restart);
    case 4: return assign(text_list(value), config.restart_when_changed);
    case 5: return assign(text_map(value), config.env);
    case 6: return assign(optional_text(value), config.group);
    default: return assign(text(value), config.type);
  }
}

// A name's position is both its place in the array form and its case number in read_field, so the
// three change together.
constexpr std::array<std::string_view, 8> kFieldNames = {
    "command", "working_dir", "auto_start", "auto_restart", "restart_when_changed", "env", "group", "type"};

// `type` may be left out of the array form; every other position is required.
constexpr std::size_t kShortestArray = kFieldNames.size() - 1;

// Looks up the known names in declared order, so of several wrong members the first in that order
// is reported. Unknown members are ignored, and absent ones keep BeeConfig's defaults.
Decoded<BeeConfig> from_object(const Json& object) {
  BeeConfig config;
  for (std::size_t index = 0; index < kFieldNames.size(); ++index) {
    auto member = object.find(kFieldNames[index]);
    if (member == object.end()) continue;
    if (auto read = read_field(index, *member, config); !read) return std::unexpected(read.error());
  }
  // Checked after the loop, so a member of the wrong type is reported before a missing command.
  if (!object.contains("command")) return std::unexpected(std::string("missing field `command`"));
  return config;
}

// Takes 7 or 8 values. With 7 the loop ends before index 7, and type keeps its default "command".
Decoded<BeeConfig> from_array(const Json& array) {
  if (array.size() < kShortestArray) {
    return std::unexpected("invalid length " + std::to_string(array.size()) +
                           ", expected struct BeeConfig with 8 elements");
  }
  // Must come before the loop: read_field's default case would read a ninth value as another type
  // and overwrite the eighth.
  if (array.size() > kFieldNames.size()) {
    return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  }
  BeeConfig config;
  for (std::size_t index = 0; index < array.size(); ++index) {
    if (auto read = read_field(index, array[index], config); !read) return std::unexpected(read.error());
  }
  return config;
}

}  // namespace

// Anything but an object or an array fails, null with "invalid type: null, expected struct
// BeeConfig".
std::expected<BeeConfig, std::string> BeeConfig::from_command_arg(const Json& value) {
  if (value.is_object()) return from_object(value);
  if (value.is_array()) return from_array(value);
  return mismatch(value, "struct BeeConfig");
}

}  // namespace marplune::project
