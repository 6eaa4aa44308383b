/*
 * Reads typed arguments out of one command call and turns a failed read into the text that rejects
 * it. Every typed reader goes through `value`, which finds the raw JSON member; the reader then
 * checks its type and copies it out. `argument_error` puts the key and command name around the
 * detail, and `type_mismatch` words the detail when the JSON type is wrong. The readers change
 * nothing in the object, so a handler may read its keys in any order and more than once.
 */
#include "commands/command_args.hpp"

#include <algorithm>

namespace marplune::commands {
namespace {

// Strings are shown without added backticks because their JSON text already has quotes. Kinds
// without a case of their own, binary among them, become "a value".
std::string type_mismatch(const Json& found, std::string_view expected) {
  std::string shown;
  switch (found.type()) {
    case Json::value_t::string: shown = "string " + to_compact(found); break;
    case Json::value_t::boolean: shown = "boolean `" + to_compact(found) + "`"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: shown = "integer `" + to_compact(found) + "`"; break;
    case Json::value_t::number_float: shown = "floating point `" + to_compact(found) + "`"; break;
    case Json::value_t::null: shown = "null"; break;
    case Json::value_t::array: shown = "a sequence"; break;
    case Json::value_t::object: shown = "a map"; break;
    default: shown = "a value"; break;
  }
  return "invalid type: " + shown + ", expected " + std::string(expected);
}

// A JSON integer that is not negative, whether the reader stored it signed or unsigned.
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
  // Unsigned is tested first so that values above the signed 64-bit maximum stay whole; reading
  // those as signed would turn them negative.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  // Reached for negative integers and for everything that is not an integer, so 5.0 gives nothing,
  // as -1 does.
  return std::nullopt;
}

}  // namespace

std::string CommandArgs::argument_error(const std::string& key, const std::string& detail) const {
  return "invalid args `" + key + "` for command `" + command_ + "`: " + detail;
}

// The declaration is checked before the call's content, so reading an undeclared key fails even
// when the page sent it. The pointer returned on success points into this object's own arguments
// and must not outlive it.
std::expected<const Json*, std::string> CommandArgs::value(const std::string& key) const {
  if (std::ranges::find(declared_, key) == declared_.end()) {
    return std::unexpected(argument_error(key, "command " + command_ + " does not declare the key " + key));
  }
  if (!arguments_) {
    return std::unexpected(argument_error(
        key, "command " + command_ + " expected a value for key " + key + " but the IPC call used a bytes payload"));
  }
  // `find` is asked only of an object; an array or a plain value ends in the same missing-key
  // error as an object without the key.
  auto found = arguments_->is_object() ? arguments_->find(key) : arguments_->end();
  if (!arguments_->is_object() || found == arguments_->end()) {
    return std::unexpected(argument_error(key, "command " + command_ + " missing required key " + key));
  }
  return &*found;
}

std::expected<std::string, std::string> CommandArgs::text(const std::string& key) const {
  auto member = value(key);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_string()) return std::unexpected(argument_error(key, type_mismatch(**member, "a string")));
  return (*member)->get<std::string>();
}

// A missing key gives nullopt only when it is declared, and a byte payload counts as missing. An
// undeclared missing key goes on to `text`, whose `value` call reports the mismatch with the
// declaration. A present value of another type, such as 5, is still an error.
std::expected<std::optional<std::string>, std::string> CommandArgs::optional_text(const std::string& key) const {
  const bool given = arguments_ && arguments_->is_object() && arguments_->contains(key);
  // `given` must hold before this lookup: indexing a const JSON object with an absent key is
  // undefined behaviour.
  if (given && (*arguments_)[key].is_null()) return std::nullopt;
  if (!given && std::ranges::find(declared_, key) != declared_.end()) return std::nullopt;
  auto member = text(key);
  if (!member) return std::unexpected(member.error());
  return std::move(*member);
}

std::expected<bool, std::string> CommandArgs::boolean(const std::string& key) const {
  auto member = value(key);
  if (!member) return std::unexpected(member.error());
  if (!(*member)->is_boolean()) return std::unexpected(argument_error(key, type_mismatch(**member, "a boolean")));
  return (*member)->get<bool>();
}

std::expected<std::uint64_t, std::string> CommandArgs::bounded(const std::string& key, std::uint64_t max,
                                                               const char* type_name) const {
  auto member = value(key);
  if (!member) return std::unexpected(member.error());
  const Json& number = **member;
  if (auto value = non_negative_integer(number); value && *value <= max) return *value;
  // An integer that gets here is negative or above `max`, so the value is at fault and not the
  // type: 70000 read as u16 gives "invalid value: integer `70000`, expected u16". A string or a
  // float takes the type mismatch below.
  if (number.is_number_integer()) {
    return std::unexpected(
        argument_error(key, "invalid value: integer `" + to_compact(number) + "`, expected " + std::string(type_name)));
  }
  return std::unexpected(argument_error(key, type_mismatch(number, type_name)));
}

std::expected<std::uint16_t, std::string> CommandArgs::u16(const std::string& key) const {
  auto value = bounded(key, 0xFFFF, "u16");
  if (!value) return std::unexpected(value.error());
  // The cast loses nothing, as `bounded` has refused anything above 0xFFFF.
  return static_cast<std::uint16_t>(*value);
}

std::expected<std::uint32_t, std::string> CommandArgs::u32(const std::string& key) const {
  auto value = bounded(key, 0xFFFFFFFF, "u32");
  if (!value) return std::unexpected(value.error());
  return static_cast<std::uint32_t>(*value);
}

std::expected<std::vector<std::uint8_t>, std::string> CommandArgs::bytes(const std::string& key) const {
  auto member = value(key);
  if (!member) return std::unexpected(member.error());
  const Json& array = **member;
  // The cast to the base vector copies the bytes alone and leaves out the binary value's subtype.
  if (array.is_binary()) return static_cast<const std::vector<std::uint8_t>&>(array.get_binary());
  if (!array.is_array()) return std::unexpected(argument_error(key, type_mismatch(array, "a sequence")));
  std::vector<std::uint8_t> out;
  out.reserve(array.size());
  for (const Json& item : array) {
    const auto byte = non_negative_integer(item);
    // The first bad item rejects the whole array: [1, 256] fails with "invalid value: integer
    // `256`, expected u8", and [1, "a"] with a type mismatch. An empty array gives an empty list.
    if (!byte || *byte > 255) {
      if (item.is_number_integer()) {
        return std::unexpected(argument_error(key, "invalid value: integer `" + to_compact(item) + "`, expected u8"));
      }
      return std::unexpected(argument_error(key, type_mismatch(item, "u8")));
    }
    out.push_back(static_cast<std::uint8_t>(*byte));
  }
  return out;
}

}  // namespace marplune::commands
