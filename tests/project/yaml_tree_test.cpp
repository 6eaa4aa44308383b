/*
 * Checks the tree parse_yaml_document builds, before any meaning is given to the fields: scalar
 * text and quoting, entry order, positions, node sharing and refused input. A result has two
 * layers, which is why the tests write **root: the outer one holds an error message on failure,
 * and the inner pointer is null when the text contains no document. The last tests hold the depth
 * limit against brackets nested directly and against nesting built up through aliases.
 */
#include "project/yaml_tree.hpp"

#include <gtest/gtest.h>

#include <string>

namespace marplune::project {
namespace {

// Gives the first entry with that key, so it does not suit mappings with repeated keys. The
// reference points into the tree, so the parse result must outlive it. A missing key throws, which
// fails the test instead of handing back a reference to nothing.
const YamlNode& value_of(const YamlNode& mapping, std::string_view key) {
  for (const auto& [k, v] : mapping.entries) {
    if (k->text == key) return *v;
  }
  throw std::out_of_range(std::string(key));
}

// Decoding depends on the style: the double-quoted \t becomes a tab, the literal block keeps its
// line breaks and the folded one joins its lines with a blank. The plain flag is what later tells
// the word true from the string 'true', whose text is identical.
TEST(YamlTree, ScalarsKeepTheirTextAndWhetherTheyWerePlain) {
  auto root = parse_yaml_document(
      "plain: true\n"
      "single: 'true'\n"
      "double: \"a\\tb\"\n"
      "literal: |\n  line one\n  line two\n"
      "folded: >\n  one\n  two\n"
      "empty:\n"
      "quoted_empty: ''\n");
  ASSERT_TRUE(root) << root.error();
  const struct {
    std::string key, text;
    bool plain;
  } rows[] = {
      {"plain", "true", true},        {"single", "true", false},
      {"double", "a\tb", false},      {"literal", "line one\nline two\n", false},
      {"folded", "one two\n", false}, {"empty", "", true},
      {"quoted_empty", "", false},
  };
  for (const auto& row : rows) {
    const YamlNode& node = value_of(**root, row.key);
    EXPECT_TRUE(node.is_scalar()) << row.key;
    EXPECT_EQ(node.text, row.text) << row.key;
    EXPECT_EQ(node.plain, row.plain) << row.key;
  }
  // Both texts are empty; only the flag separates a value left out from one written as ''.
  EXPECT_TRUE(value_of(**root, "empty").is_empty_plain());
  EXPECT_FALSE(value_of(**root, "quoted_empty").is_empty_plain());
}

// The tree keeps both entries for "a" in file order and leaves it to the reader whether a repeat
// is an error or the later one wins. Lines and columns count from 1: in "b: [x, y]" the y is the
// eighth character.
TEST(YamlTree, MappingsKeepRepeatedKeysAndPositions) {
  auto root = parse_yaml_document("a: 1\nb: [x, y]\na: 2\n");
  ASSERT_TRUE(root) << root.error();
  const auto& entries = (*root)->entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first->text, "a");
  EXPECT_EQ(entries[2].first->text, "a");
  EXPECT_EQ(entries[2].second->text, "2");
  EXPECT_EQ(entries[2].first->mark.line, 3u);
  EXPECT_EQ(entries[1].second->kind, YamlNode::Kind::Sequence);
  EXPECT_EQ(entries[1].second->items.size(), 2u);
  EXPECT_EQ(entries[1].second->items[1]->mark.column, 8u);
}

// Compares addresses, not contents: an alias must be the very node its anchor named. This sharing
// keeps the tree small however often an anchor is used.
TEST(YamlTree, AliasesShareTheAnchoredNode) {
  auto root = parse_yaml_document("base: &env {A: '1'}\nfirst: *env\nsecond: *env\nscalar: &s x\nagain: *s\n");
  ASSERT_TRUE(root) << root.error();
  const auto& entries = (*root)->entries;
  EXPECT_EQ(entries[0].second.get(), entries[1].second.get());
  EXPECT_EQ(entries[0].second.get(), entries[2].second.get());
  EXPECT_EQ(entries[3].second.get(), entries[4].second.get());
}

// No document is a success with a null root, so callers must check the pointer before using it. A
// bare "---" does open a document, whose root is an empty plain scalar.
TEST(YamlTree, TextWithoutDocumentHasNoRoot) {
  for (std::string text : {"", "# only a comment\n", "\n\n"}) {
    auto root = parse_yaml_document(text);
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(*root, nullptr) << text;
  }
  auto bare_marker = parse_yaml_document("---\n");
  ASSERT_TRUE(bare_marker);
  EXPECT_TRUE((*bare_marker)->is_empty_plain());
}

// An alias inside its own anchor would make a cycle, which any recursive walk would follow without
// end, so it is refused. The last row passes its length, 7, since the string would otherwise stop
// at the NUL; its "byte 4" counts from 0, while lines and columns count from 1.
TEST(YamlTree, FaultsAreNamedWithTheirPosition) {
  const struct {
    std::string text, message;
  } rows[] = {
      {"a: 1\n---\nb: 2\n", "more than one YAML document at line 2 column 1"},
      {"a: 1\n...\n---\n", "more than one YAML document"},
      {"a: *nowhere\n", "unknown anchor &nowhere at line 1 column 4"},
      {"a: &self [1, *self]\n", "alias *self refers to a node that contains it"},
      {"a: &self {b: *self}\n", "alias *self refers to a node that contains it"},
      {"a: \"unterminated\n", "found unexpected end of stream"},
      {"a: [1, 2\n", "did not find expected ',' or ']'"},
      {"a: b: c\n", "mapping values are not allowed in this context at line 1 column 5"},
      {"a:\n  - x\n y: 2\n", "line 3 column 2"},
      {std::string("a: x\0y\n", 7), "control characters are not allowed at byte 4"},
  };
  for (const auto& row : rows) {
    auto root = parse_yaml_document(row.text);
    ASSERT_FALSE(root) << row.text;
    EXPECT_NE(root.error().find(row.message), std::string::npos) << row.text << " -> " << root.error();
  }
}

std::string nested_sequences(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The limit itself is accepted and one level more is refused. The depth of 100000 shows that the
// check acts during parsing, before deep recursion could exhaust the stack. The expected message
// spells out 128 instead of using the constant.
TEST(YamlTree, NestingBeyondTheLimitIsRefused) {
  EXPECT_TRUE(parse_yaml_document(nested_sequences(kMaxYamlDepth)));
  for (std::size_t depth : {kMaxYamlDepth + 1, std::size_t{100000}}) {
    auto root = parse_yaml_document(nested_sequences(depth));
    ASSERT_FALSE(root) << depth;
    EXPECT_NE(root.error().find("nests deeper than 128 levels"), std::string::npos) << root.error();
  }
}

// Each anchor wraps the previous one in one more sequence, so every line is shallow but the tree
// grows one level per line; unchecked, releasing or walking it would recurse a level per alias.
TEST(YamlTree, AliasChainsCountTowardsTheNestingLimit) {
  // Builds anchors a0 to a(links - 1), each a sequence around the one before. For 3 links the
  // lines are "a0: &a0 [x]", "a1: &a1 [*a0]" and "a2: &a2 [*a1]".
  auto chain = [](std::size_t links) {
    std::string text = "a0: &a0 [x]\n";
    for (std::size_t i = 1; i < links; ++i) {
      text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
    }
    return text;
  };
  // Two less than the limit, because the root mapping and the scalar x add a level each around the
  // chain: 1 + 126 + 1 = 128.
  EXPECT_TRUE(parse_yaml_document(chain(kMaxYamlDepth - 2)));
  auto deep = parse_yaml_document(chain(50000));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.error().find("nests deeper than 128 levels"), std::string::npos) << deep.error();
}

}  // namespace
}  // namespace marplune::project
