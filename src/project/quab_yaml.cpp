/*
 * Turns the text of a project file into a QuabConfig in two steps: the YAML parser builds a tree
 * of nodes, then a decoder walks the tree from its root and fills the typed fields. Mappings with
 * fixed keys and mappings with free names take separate paths, and both end in the same scalar
 * readers. The whole walk draws on one budget, because an alias lets a short text reach the same
 * node many times. The first error ends the walk and carries the place in the document where it
 * arose.
 */
#include "project/quab_yaml.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

#include "common/json.hpp"

namespace marplune::project {
namespace {

// Either the decoded value or a complete message, position included, which callers pass up without
// adding to it.
template <typename T>
using Decoded = std::expected<T, std::string>;

// The empty spelling makes a key with nothing after it, such as `icon:`, count as null. Matching
// is exact: "nULL" is ordinary text.
constexpr std::array<std::string_view, 5> kNullSpellings = {"", "~", "null", "Null", "NULL"};
constexpr std::array<std::string_view, 3> kTrueSpellings = {"true", "True", "TRUE"};
constexpr std::array<std::string_view, 3> kFalseSpellings = {"false", "False", "FALSE"};

bool one_of(std::string_view text, std::span<const std::string_view> spellings) {
  return std::ranges::find(spellings, text) != spellings.end();
}

// Empty text is refused, so a bare "0x" or "-" does not pass as a number.
bool all_digits(std::string_view text, std::string_view alphabet) {
  return !text.empty() && std::ranges::all_of(text, [&](char c) { return alphabet.find(c) != std::string_view::npos; });
}

constexpr std::string_view kDecimal = "0123456789";

// Takes off one sign only: "--5" becomes "-5", which all_digits then refuses.
std::string_view without_sign(std::string_view text) {
  return !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
}

// The prefixes are looked for before any sign is removed: "0x1F" is an integer, "-0x1F" is not,
// since its "x" fails the decimal test.
bool is_core_integer(std::string_view text) {
  if (text.starts_with("0o")) return all_digits(text.substr(2), "01234567");
  if (text.starts_with("0x")) return all_digits(text.substr(2), "0123456789abcdefABCDEF");
  return all_digits(without_sign(text), kDecimal);
}

// Peels the text from the outside: sign, exponent, then the two sides of the point. "-1.5e+3"
// loses its sign, "+3" passes as the exponent, and "1" and "5" remain as digits.
bool is_core_float(std::string_view text) {
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return true;
  std::string_view rest = without_sign(text);
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") return true;
  const auto exponent = rest.find_first_of("eE");
  if (exponent != std::string_view::npos) {
    if (!all_digits(without_sign(rest.substr(exponent + 1)), kDecimal)) return false;
    rest = rest.substr(0, exponent);
  }
  const auto point = rest.find('.');
  // Reached by "1e5" as "1", but also by a plain "12", so callers that tell the two apart must ask
  // is_core_integer first.
  if (point == std::string_view::npos) return all_digits(rest, kDecimal);
  const auto whole = rest.substr(0, point);
  const auto fraction = rest.substr(point + 1);
  // Digits are needed on at least one side: ".5" and "1." pass, "." alone does not.
  if (whole.empty()) return all_digits(fraction, kDecimal);
  return all_digits(whole, kDecimal) && (fraction.empty() || all_digits(fraction, kDecimal));
}

// What a value looks like to someone reading the message: plain scalars as the core schema
// would type them, every other scalar as a string.
std::string describe(const YamlNode& node) {
  if (node.kind == YamlNode::Kind::Sequence) return "sequence";
  if (node.kind == YamlNode::Kind::Mapping) return "map";
  // Quoting decides the wording: 5 is reported as an integer, "5" as a string.
  if (node.plain) {
    if (one_of(node.text, kNullSpellings)) return "unit value";
    if (one_of(node.text, kTrueSpellings) || one_of(node.text, kFalseSpellings)) return "boolean `" + node.text + "`";
    if (is_core_integer(node.text)) return "integer `" + node.text + "`";
    if (is_core_float(node.text)) return "floating point `" + node.text + "`";
  }
  return "string " + to_compact(Json(node.text));
}

std::string at(YamlMark mark) {
  return " at line " + std::to_string(mark.line) + " column " + std::to_string(mark.column);
}

// Builds "bees.web.command" step by step; the root's path is empty and adds no leading dot. Paths
// serve messages only, so dots inside names are not escaped.
std::string child_path(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Reads one document. Each reader takes a node and its path, and returns at the first error. The
// budget only shrinks, so a second document needs a decoder of its own.
class QuabDecoder {
 public:
  explicit QuabDecoder(std::size_t budget_units) : budget_(budget_units) {}

  Decoded<QuabConfig> quab(const YamlNode* root) {
    static const YamlNode kEmptyDocument;
    const YamlNode& node = root ? *root : kEmptyDocument;
    // An empty plain value passes as well; with no entries to walk it fails below for want of
    // `name`.
    if (!node.is_empty_plain() && node.kind != YamlNode::Kind::Mapping) {
      return error("", "invalid type: " + describe(node) + ", expected struct QuabConfig", node.mark);
    }
    // The order sets the numbers that fields passes to the switch below, whose default case takes
    // the last name.
    static constexpr std::array<std::string_view, 3> kFields = {"name", "icon", "bees"};
    QuabConfig config;
    // An empty name is a valid value, so config.name alone could not tell it from a missing one.
    bool has_name = false;
    auto read = fields(node, "", kFields, [&](std::size_t field, const YamlNode& value, const std::string& where) {
      switch (field) {
        case 0: return assign(text(value, where), config.name, has_name);
        case 1: return assign(optional_text(value, where), config.icon);
        default: return assign(bees(value, where), config.bees);
      }
    });
    if (!read) return std::unexpected(read.error());
    if (!has_name) return error("", "missing field `name`", node.mark);
    return config;
  }

 private:
  using FieldReader = std::function<Decoded<void>(std::size_t, const YamlNode&, const std::string&)>;

  // Walks a struct mapping: keys must be scalars; unknown ones are skipped with their whole
  // value; a known field name may occur once.
  Decoded<void> fields(const YamlNode& node, const std::string& path, std::span<const std::string_view> names,
                       const FieldReader& read_field) {
    // One flag per known name. Only the text is compared, so a quoted and an unquoted spelling of
    // the same key count as duplicates.
    std::vector<bool> seen(names.size(), false);
    for (const auto& [key, value] : node.entries) {
      // Charged before the name is looked up, so unknown keys use up budget too.
      if (auto charged = charge(*key, 0); !charged) return charged;
      if (!key->is_scalar()) {
        return error(path, "invalid type: " + describe(*key) + ", expected field identifier", key->mark);
      }
      const auto found = std::ranges::find(names, key->text);
      if (found == names.end()) continue;
      const auto field = static_cast<std::size_t>(found - names.begin());
      if (seen[field]) return error(path, "duplicate field `" + key->text + "`", key->mark);
      seen[field] = true;
      if (auto read = read_field(field, *value, child_path(path, key->text)); !read) return read;
    }
    return {};
  }

  // Keys left out keep BeeConfig's defaults, except `command`, which is required. A bare `web:`
  // under bees gets past the type check and fails with "bees.web: missing field `command`" and its
  // position.
  Decoded<BeeConfig> bee(const YamlNode& node, const std::string& path) {
    if (!node.is_empty_plain() && node.kind != YamlNode::Kind::Mapping) {
      return error(path, "invalid type: " + describe(node) + ", expected struct BeeConfig", node.mark);
    }
    static constexpr std::array<std::string_view, 8> kFields = {
        "command", "working_dir", "auto_start", "auto_restart", "restart_when_changed", "env", "group", "type"};
    BeeConfig config;
    bool has_command = false;
    auto read = fields(node, path, kFields, [&](std::size_t field, const YamlNode& value, const std::string& where) {
      switch (field) {
        case 0: return assign(text(value, where), config.command, has_command);
        case 1: return assign(optional_text(value, where), config.working_dir);
        case 2: return assign(boolean(value, where), config.auto_start);
        case 3: return assign(boolean(value, where), config.auto_restart);
        case 4: return assign(text_list(value, where), config.restart_when_changed);
        case 5: return assign(text_map(value, where), config.env);
        case 6: return assign(optional_text(value, where), config.group);
        default: return assign(text(value, where), config.type);
      }
    });
    if (!read) return std::unexpected(read.error());
    if (!has_command) return error(path, "missing field `command`", node.mark);
    return config;
  }

  // The map keeps the file's order. A bee name that occurs twice stays at its first place with the
  // later bee's whole configuration; the two are not merged.
  Decoded<InsertionOrderedMap<BeeConfig>> bees(const YamlNode& node, const std::string& path) {
    return map_of<InsertionOrderedMap<BeeConfig>>(
        node, path, [this](const YamlNode& value, const std::string& where) { return bee(value, where); });
  }

  // Values are read as text whatever they look like, so `PORT: 3000` gives "3000", which the JSON
  // reader would refuse.
  Decoded<std::unordered_map<std::string, std::string>> text_map(const YamlNode& node, const std::string& path) {
    return map_of<std::unordered_map<std::string, std::string>>(
        node, path, [this](const YamlNode& value, const std::string& where) { return text(value, where); });
  }

  // A mapping keyed by text, or an empty plain value for an empty map; a later key replaces an
  // earlier one.
  template <typename Map, typename ReadValue>
  Decoded<Map> map_of(const YamlNode& node, const std::string& path, ReadValue read_value) {
    Map out;
    if (node.is_empty_plain()) return out;
    if (node.kind != YamlNode::Kind::Mapping) {
      return error(path, "invalid type: " + describe(node) + ", expected a map", node.mark);
    }
    for (const auto& [key, value] : node.entries) {
      // A key that is not a scalar is reported under the map's own path, as there is no name yet
      // to extend it with.
      auto name = text(*key, path);
      if (!name) return std::unexpected(name.error());
      // The path is built from the name here, before the name is moved into the map.
      auto read = read_value(*value, child_path(path, *name));
      if (!read) return std::unexpected(read.error());
      out.insert_or_assign(std::move(*name), std::move(*read));
    }
    return out;
  }

  // A single scalar is not taken as a list of one. Errors name the item counted from zero, as in
  // "bees.web.restart_when_changed[0]".
  Decoded<std::vector<std::string>> text_list(const YamlNode& node, const std::string& path) {
    std::vector<std::string> out;
    if (node.is_empty_plain()) return out;
    if (node.kind != YamlNode::Kind::Sequence) {
      return error(path, "invalid type: " + describe(node) + ", expected a sequence", node.mark);
    }
    for (std::size_t index = 0; index < node.items.size(); ++index) {
      auto item = text(*node.items[index], path + "[" + std::to_string(index) + "]");
      if (!item) return std::unexpected(item.error());
      out.push_back(std::move(*item));
    }
    return out;
  }

  // Accepts every scalar by its written text: `command: 5` gives "5" and `command: ~` gives "~",
  // not a null. The charge comes before the copy, so a long text reached through many aliases is
  // paid for each time and stops at the budget.
  Decoded<std::string> text(const YamlNode& node, const std::string& path) {
    if (auto charged = charge(node, node.text.size()); !charged) return std::unexpected(charged.error());
    if (!node.is_scalar()) return error(path, "invalid type: " + describe(node) + ", expected a string", node.mark);
    return node.text;
  }

  // Only an unquoted null spelling clears the value; a quoted "null" stays text.
  Decoded<std::optional<std::string>> optional_text(const YamlNode& node, const std::string& path) {
    if (node.is_scalar() && node.plain && one_of(node.text, kNullSpellings)) return std::nullopt;
    return text(node, path);
  }

  // Quoted "true" and plain `yes` are errors, and so is a key with no value: it does not fall back
  // to the default.
  Decoded<bool> boolean(const YamlNode& node, const std::string& path) {
    if (node.is_scalar() && node.plain) {
      if (one_of(node.text, kTrueSpellings)) return true;
      if (one_of(node.text, kFalseSpellings)) return false;
    }
    return error(path, "invalid type: " + describe(node) + ", expected a boolean", node.mark);
  }

  // A node costs one unit plus the bytes its reader asks for: a 10-byte text costs 11 and fails
  // with 10 units left. Comparing before subtracting keeps the unsigned budget from wrapping round
  // to a huge one.
  Decoded<void> charge(const YamlNode& node, std::size_t bytes) {
    const std::size_t cost = 1 + bytes;
    if (cost > budget_) {
      return error("", "the document grows beyond the size limit when its aliases are followed", node.mark);
    }
    budget_ -= cost;
    return {};
  }

  template <typename T, typename Field>
  static Decoded<void> assign(Decoded<T> value, Field& field) {
    if (!value) return std::unexpected(value.error());
    field = std::move(*value);
    return {};
  }

  // The flag is set even when the value fails; that does no harm, because the error ends the walk
  // before the flag is read.
  template <typename T, typename Field>
  static Decoded<void> assign(Decoded<T> value, Field& field, bool& present) {
    present = true;
    return assign(std::move(value), field);
  }

  static std::unexpected<std::string> error(const std::string& path, const std::string& message, YamlMark mark) {
    return std::unexpected((path.empty() ? "" : path + ": ") + message + at(mark));
  }

  // Units left for the rest of the walk.
  std::size_t budget_;
};

}  // namespace

// Works on a tree already built, with the caller's choice of budget. The tree is only borrowed:
// the result holds copies of its texts.
std::expected<QuabConfig, std::string> decode_quab_config(const YamlNode* root, std::size_t budget_units) {
  return QuabDecoder(budget_units).quab(root);
}

// The budget grows in step with the text, on top of a fixed allowance, so longer files may decode
// to more while aliases cannot multiply a short one without limit. The root has to live until
// decoding returns.
std::expected<QuabConfig, std::string> parse_quab_yaml(std::string_view text) {
  auto root = parse_yaml_document(text);
  if (!root) return std::unexpected(root.error());
  return decode_quab_config(root->get(), kDecodeAllowance + kDecodeUnitsPerInputByte * text.size());
}

}  // namespace marplune::project
