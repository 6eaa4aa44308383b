// A YAML text read into a small tree of scalars, sequences and mappings, keeping what a typed
// reader needs and a generic tree loses: whether a scalar was plain or quoted, where each node
// stands, and duplicate mapping keys. It resolves no types and checks no schema.
// Aliases share the anchored node instead of copying it, and nesting (aliases followed) is
// limited, so a hostile text costs memory and time in proportion to its length.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marplune::project {

// Deeper trees than this are refused; a project file nests five levels.
inline constexpr std::size_t kMaxYamlDepth = 128;

struct YamlMark {
  std::size_t line = 1;  // 1-based
  std::size_t column = 1;
};

struct YamlNode;
using YamlNodePtr = std::shared_ptr<const YamlNode>;

struct YamlNode {
  enum class Kind { Scalar, Sequence, Mapping };

  Kind kind = Kind::Scalar;
  // Scalars: the text after unescaping and folding; `plain` is false for quoted and block styles.
  std::string text;
  bool plain = true;
  std::vector<YamlNodePtr> items;
  // In the order written; a key that repeats stays twice, the reader decides.
  std::vector<std::pair<YamlNodePtr, YamlNodePtr>> entries;
  YamlMark mark;
  // Levels from this node down to its deepest scalar, aliases followed: 1 for a scalar.
  std::size_t height = 1;

  bool is_scalar() const { return kind == Kind::Scalar; }
  bool is_empty_plain() const { return kind == Kind::Scalar && plain && text.empty(); }
};

// The root of the one document in `text`, or null when the text holds no document at all (empty,
// or only comments). Several documents are an error, as are syntax faults, unknown or recursive
// aliases and deep nesting; the message names the fault and its line and column.
std::expected<YamlNodePtr, std::string> parse_yaml_document(std::string_view text);

}  // namespace marplune::project
