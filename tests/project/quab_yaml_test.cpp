/*
 * Feeds YAML text to parse_quab_yaml and compares the result with a whole QuabConfig or with a
 * fragment of the error message. The broad tables go through expect_rows, with project and one_bee
 * building the expected values; the tables about a single kind of field splice each spelling into
 * a fixed document and look at that field alone. The tests on size build their text in loops,
 * because the point there is how far aliases may multiply and that plain bulk is still accepted.
 * The tests share no state, so they can run in any order.
 */
#include "project/quab_yaml.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The tables name only the fields that differ from the defaults; g++ 12 warns about the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace marplune::project {
namespace {

// The name is fixed to "demo", so the YAML of a row that expects project(...) has to say "name:
// demo" as well. With no arguments this is the value of a file that holds nothing but its name.
QuabConfig project(InsertionOrderedMap<BeeConfig> bees = {}, std::optional<std::string> icon = {}) {
  return QuabConfig{.name = "demo", .icon = std::move(icon), .bees = std::move(bees)};
}

// The bee is filed under "web", so a row using this must name its single bee "web" too.
QuabConfig one_bee(BeeConfig bee) { return project({{"web", std::move(bee)}}); }

// One table line. Whether expected is set decides which half of expect_rows runs: a row that
// should load leaves error alone, and a row that should fail passes std::nullopt plus the text to
// look for.
struct Row {
  std::string yaml;
  std::optional<QuabConfig> expected;  // set: loads to this value
  std::string error = {};              // else: the message contains this
};

// The ASSERT macros return from this helper, not from the test that called it: the first row with
// the wrong outcome ends its table, while a mere mismatch in value or message lets the next rows
// run. The YAML is streamed into the failure text because the reported line is the one in here and
// would not tell the rows apart.
void expect_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    auto config = parse_quab_yaml(row.yaml);
    if (row.expected) {
      ASSERT_TRUE(config) << row.yaml << " -> " << config.error();
      // Compares the entire config, so a field the row does not mention must also have kept its
      // default; a value that leaks into a neighbouring field fails the row.
      EXPECT_EQ(*config, *row.expected) << row.yaml;
    } else {
      ASSERT_FALSE(config) << row.yaml;
      // A substring is enough, so a row can give just the part that matters and leave out the path
      // in front or the position behind, as "missing field `name`" does.
      EXPECT_NE(config.error().find(row.error), std::string::npos) << row.yaml << " -> " << config.error();
    }
  }
}

// Keys are case sensitive, so "Name" counts as an unknown key and the name is still missing, while
// unknown keys such as version and extra are skipped whatever they hold. For icon the plain
// spellings of null mean no icon, but a quoted "null" and the word nil are text. An empty "bees:"
// is an empty map, yet "bees: ~" is an error. A name of 3000 needs no quotes: it is kept as the
// text "3000".
TEST(QuabYaml, RootAndProjectFields) {
  expect_rows({
      {"", std::nullopt, "missing field `name`"},
      {"# nothing but a comment\n", std::nullopt, "missing field `name`"},
      {"---\n", std::nullopt, "missing field `name`"},
      {"Name: demo\n", std::nullopt, "missing field `name`"},
      {"name: demo\n", project()},
      {"name: demo\nbees:\n", project()},
      {"{name: demo, bees: {}}", project()},
      {"name: demo\nicon: img/logo.png\n", project({}, "img/logo.png")},
      {"name: demo\nicon:\n", project()},
      {"name: demo\nicon: ~\n", project()},
      {"name: demo\nicon: Null\n", project()},
      {"name: demo\nicon: NULL\n", project()},
      {"name: demo\nicon: \"null\"\n", project({}, "null")},
      {"name: demo\nicon: nil\n", project({}, "nil")},
      {"name: 3000\n", QuabConfig{.name = "3000"}},
      {"name: ''\n", QuabConfig{.name = ""}},
      {"name: demo\nversion: 2\nextra: {deep: [1, {x: y}]}\n", project()},
      {"- name\n", std::nullopt, "invalid type: sequence, expected struct QuabConfig"},
      {"just text\n", std::nullopt, "invalid type: string \"just text\", expected struct QuabConfig"},
      {"42\n", std::nullopt, "invalid type: integer `42`, expected struct QuabConfig"},
      {"''\n", std::nullopt, "expected struct QuabConfig"},
      {"name: a\nname: b\n", std::nullopt, "duplicate field `name` at line 2 column 1"},
      {"name: [a]\n", std::nullopt, "name: invalid type: sequence, expected a string"},
      {"? [a]\n: b\nname: x\n", std::nullopt, "invalid type: sequence, expected field identifier"},
      {"name: demo\nbees: web\n", std::nullopt, "bees: invalid type: string \"web\", expected a map"},
      {"name: demo\nbees: [web]\n", std::nullopt, "bees: invalid type: sequence, expected a map"},
      {"name: demo\nbees: ~\n", std::nullopt, "bees: invalid type: unit value, expected a map"},
      {"name: a\n---\nname: b\n", std::nullopt, "more than one YAML document"},
      {"name: \"unterminated\n", std::nullopt, "found unexpected end of stream"},
  });
}

// Repeats are treated in two ways. A repeated field of a bee (command twice) is an error, but a
// repeated key of a map (the bee web, the variable A) lets the later value win: {A: '1', A: '2'}
// gives "2". The command is required text, so ~ and null are taken literally as "~" and "null",
// and an empty value is an empty command, not a missing one.
TEST(QuabYaml, BeeFields) {
  // The list and the variables hold strings even though the YAML below writes 3000, true and null
  // without quotes: where text is expected, a scalar keeps its spelling. EMPTY has nothing after
  // its colon and becomes an empty string, not a dropped variable.
  BeeConfig full{.command = "npm run dev",
                 .working_dir = "web",
                 .auto_start = true,
                 .auto_restart = false,
                 .restart_when_changed = {"src", "3000", "true"},
                 .env = {{"PORT", "3000"}, {"DEBUG", "true"}, {"EMPTY", ""}, {"NONE", "null"}},
                 .group = "front",
                 .type = "agent"};
  expect_rows({
      {"name: demo\nbees:\n  web:\n    command: npm run dev\n    working_dir: web\n    auto_start: true\n"
       "    auto_restart: false\n    restart_when_changed: [src, 3000, true]\n"
       "    env: {PORT: 3000, DEBUG: true, EMPTY: , NONE: null}\n    group: front\n    type: agent\n",
       one_bee(full)},
      {"name: demo\nbees:\n  web:\n", std::nullopt, "bees.web: missing field `command` at line 3"},
      {"name: demo\nbees:\n  web: [a, b]\n", std::nullopt,
       "bees.web: invalid type: sequence, expected struct BeeConfig"},
      {"name: demo\nbees:\n  web: npm\n", std::nullopt, "invalid type: string \"npm\", expected struct BeeConfig"},
      {"name: demo\nbees:\n  web: {command: a, command: b}\n", std::nullopt, "bees.web: duplicate field `command`"},
      {"name: demo\nbees:\n  web: {command: a}\n  web: {command: b}\n", one_bee({.command = "b"})},
      {"name: demo\nbees:\n  web: {command: a, env: {A: '1', A: '2'}}\n",
       one_bee({.command = "a", .env = {{"A", "2"}}})},
      {"name: demo\nbees:\n  web: {command: a, Command: b, colour: red, nested: {x: [1]}}\n",
       one_bee({.command = "a"})},
      {"name: demo\nbees:\n  web: {command: ~}\n", one_bee({.command = "~"})},
      {"name: demo\nbees:\n  web: {command: null}\n", one_bee({.command = "null"})},
      {"name: demo\nbees:\n  web: {command: }\n", one_bee({.command = ""})},
      {"name: demo\nbees:\n  web:\n    command: |\n      npm run\n", one_bee({.command = "npm run\n"})},
      {"name: demo\nbees:\n  web: {command: [npm]}\n", std::nullopt,
       "bees.web.command: invalid type: sequence, expected a string"},
      {"name: demo\nbees:\n  web: {command: {a: b}}\n", std::nullopt, "invalid type: map, expected a string"},
      {"name: demo\nbees:\n  '': {command: a}\n", project({{"", {.command = "a"}}})},
      {"name: demo\nbees:\n  ? [x]\n  : {command: a}\n", std::nullopt,
       "bees: invalid type: sequence, expected a string"},
  });
}

// For optional text, an empty value, ~ and three spellings of null mean "not set". Quoting turns
// the same characters into text, and so does an unlisted spelling such as nULL. A quoted empty
// string is set but empty, which differs from not set.
TEST(QuabYaml, OptionalTextsReadPlainNullFormsAsNone) {
  const struct {
    std::string value;
    std::optional<std::string> working_dir;
  } rows[] = {
      {"", std::nullopt}, {"~", std::nullopt}, {"null", std::nullopt}, {"Null", std::nullopt}, {"NULL", std::nullopt},
      {"\"~\"", "~"},     {"'null'", "null"},  {"nULL", "nULL"},       {"\"\"", ""},           {"/srv/app", "/srv/app"},
      {"0", "0"},
  };
  for (const auto& row : rows) {
    // The value is the last thing on its line, so the empty row yields "working_dir: " with
    // nothing behind it, which is how an empty plain value is written. The same spelling goes into
    // group, so one table covers both fields.
    auto config = parse_quab_yaml("name: demo\nbees:\n  web:\n    command: x\n    working_dir: " + row.value +
                                  "\n    group: " + row.value + "\n");
    ASSERT_TRUE(config) << row.value << " -> " << config.error();
    EXPECT_EQ(config->bees.find("web")->working_dir, row.working_dir) << row.value;
    // Compared with row.working_dir on purpose: both fields got the same spelling and must read it
    // alike.
    EXPECT_EQ(config->bees.find("web")->group, row.working_dir) << row.value;
  }
}

// A boolean must be unquoted and spelled as true or false in lower case, capitalised or in
// capitals. The words yes, no, on and off, which older YAML rules take as booleans, are refused as
// strings instead of being converted. The message names what the text would otherwise be, so 1 is
// an integer and 1.5 a floating point number. An empty value is an error here, unlike for lists
// and maps.
TEST(QuabYaml, OnlyPlainCoreSchemaSpellingsAreBooleans) {
  const struct {
    std::string value;
    std::optional<bool> expected;
    std::string error = {};
  } rows[] = {
      {"true", true},
      {"True", true},
      {"TRUE", true},
      {"false", false},
      {"False", false},
      {"FALSE", false},
      {"yes", std::nullopt, "invalid type: string \"yes\", expected a boolean"},
      {"no", std::nullopt, "string \"no\""},
      {"on", std::nullopt, "string \"on\""},
      {"off", std::nullopt, "string \"off\""},
      {"tRUE", std::nullopt, "string \"tRUE\""},
      {"1", std::nullopt, "invalid type: integer `1`, expected a boolean"},
      {"0", std::nullopt, "integer `0`"},
      {"1.5", std::nullopt, "floating point `1.5`"},
      {"\"true\"", std::nullopt, "invalid type: string \"true\", expected a boolean"},
      {"'false'", std::nullopt, "string \"false\""},
      {"", std::nullopt, "invalid type: unit value, expected a boolean"},
      {"~", std::nullopt, "unit value"},
      {"[true]", std::nullopt, "invalid type: sequence, expected a boolean"},
  };
  for (const auto& row : rows) {
    auto config = parse_quab_yaml("name: demo\nbees:\n  web:\n    command: x\n    auto_start: " + row.value + "\n");
    if (row.expected) {
      ASSERT_TRUE(config) << row.value << " -> " << config.error();
      EXPECT_EQ(config->bees.find("web")->auto_start, *row.expected) << row.value;
    } else {
      ASSERT_FALSE(config) << row.value;
      // rfind with position 0 can match only at the start, so this demands that the message opens
      // with the full path of the field; the find below may match anywhere.
      EXPECT_EQ(config.error().rfind("bees.web.auto_start: invalid type: ", 0), 0u) << config.error();
      EXPECT_NE(config.error().find(row.error), std::string::npos) << row.value << " -> " << config.error();
    }
  }
  // The table covers auto_start; this single case shows that auto_restart refuses "yes" too and is
  // named by its own path.
  auto restart = parse_quab_yaml("name: d\nbees:\n  web: {command: x, auto_restart: yes}\n");
  ASSERT_FALSE(restart);
  EXPECT_NE(restart.error().find("bees.web.auto_restart: invalid type"), std::string::npos);
}

// An empty value stands for an empty list or map, but an explicit ~ or '' is a type error for a
// list. Inside a list, ~ is the text "~", as list items are strings that cannot be unset. The same
// goes for type, which is plain text and not optional: "type: ~" gives "~" and "type: " gives an
// empty string. Paths carry the index counted from 0, so the second item of [a, [b]] is
// restart_when_changed[1].
TEST(QuabYaml, ListsMapsAndTypeShapes) {
  // Puts the fields into a flow mapping behind the required command, so a row needs just the part
  // it tests. A field given without a value, such as "env: ", ends up right before the closing
  // brace and is read as empty.
  auto bee = [](std::string fields) { return "name: demo\nbees:\n  web: {command: x, " + fields + "}\n"; };
  expect_rows({
      {bee("restart_when_changed: "), one_bee({.command = "x"})},
      {bee("restart_when_changed: []"), one_bee({.command = "x"})},
      {bee("restart_when_changed: ['', ~]"), one_bee({.command = "x", .restart_when_changed = {"", "~"}})},
      {bee("restart_when_changed: src"), std::nullopt,
       "restart_when_changed: invalid type: string \"src\", expected a sequence"},
      {bee("restart_when_changed: ~"), std::nullopt, "invalid type: unit value, expected a sequence"},
      {bee("restart_when_changed: ''"), std::nullopt, "expected a sequence"},
      {bee("restart_when_changed: {a: b}"), std::nullopt, "invalid type: map, expected a sequence"},
      {bee("restart_when_changed: [a, [b]]"), std::nullopt,
       "restart_when_changed[1]: invalid type: sequence, expected a string"},
      {bee("env: "), one_bee({.command = "x"})},
      {bee("env: {}"), one_bee({.command = "x"})},
      {bee("env: {'': v, 1: 2}"), one_bee({.command = "x", .env = {{"", "v"}, {"1", "2"}}})},
      {bee("env: [PORT=1]"), std::nullopt, "env: invalid type: sequence, expected a map"},
      {bee("env: PORT"), std::nullopt, "invalid type: string \"PORT\", expected a map"},
      {bee("env: {PORT: [1]}"), std::nullopt, "env.PORT: invalid type: sequence, expected a string"},
      {bee("type: "), one_bee({.command = "x", .type = ""})},
      {bee("type: agent"), one_bee({.command = "x", .type = "agent"})},
      {bee("type: ~"), one_bee({.command = "x", .type = "~"})},
      {bee("type: [agent]"), std::nullopt, "type: invalid type: sequence, expected a string"},
      {bee("type: a, type: b"), std::nullopt, "duplicate field `type`"},
  });
}

// An anchor must come before its alias: in the first row &later stands one line below its use and
// is therefore unknown. The second row aliases a scalar (the command of other becomes the
// project's name, "demo"), a map, and a whole bee that contains an alias itself. Its anchor common
// sits under an unknown key, which is skipped as a field but still usable as a source.
TEST(QuabYaml, AliasesAreFollowed) {
  expect_rows({
      {"name: *later\nother: &later x\n", std::nullopt, "unknown anchor &later at line 1 column 7"},
      {"name: &n demo\ncommon: &env {PORT: '1'}\nbees:\n"
       "  web: &web {command: serve, env: *env}\n  api: *web\n  other: {command: *n, env: *env}\n",
       project({{"web", {.command = "serve", .env = {{"PORT", "1"}}}},
                {"api", {.command = "serve", .env = {{"PORT", "1"}}}},
                {"other", {.command = "demo", .env = {{"PORT", "1"}}}}})},
  });
}

// The classic "billion laughs": nine levels of nine aliases each name 9^9 leaves. Because aliases
// share nodes the tree stays small, and the reader must never expand it, whether the bomb sits
// under a key that is skipped or under a field that is read.
TEST(QuabYaml, AliasBombDoesNotExpand) {
  std::string bomb = "lol0: &lol0 [lol]\n";
  for (int level = 1; level <= 9; ++level) {
    bomb += "lol" + std::to_string(level) + ": &lol" + std::to_string(level) + " [";
    // Each level lists the one below it nine times; the comma is left out before the first alias.
    // Level 1 reads "lol1: &lol1 [*lol0, *lol0, ...]", so lol9 stands for 9^9, or 387,420,489,
    // leaves.
    for (int i = 0; i < 9; ++i) bomb += (i ? ", *lol" : "*lol") + std::to_string(level - 1);
    bomb += "]\n";
  }
  // Under an unknown key the bomb is no error: the load has to succeed without walking what it
  // skips.
  auto skipped = parse_quab_yaml(bomb + "name: demo\nunused: [*lol9, *lol9]\n");
  ASSERT_TRUE(skipped) << skipped.error();

  // The first item of lol9 is lol8, a sequence where a string is expected, so reading stops at
  // index 0 without going down the levels.
  auto read = parse_quab_yaml(bomb + "name: demo\nbees:\n  web: {command: x, restart_when_changed: *lol9}\n");
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("restart_when_changed[0]: invalid type: sequence"), std::string::npos) << read.error();
}

// Readable fields can still multiply: every alias of a bee is a separate copy in the result, so
// 1000 bees aliasing one bee with 1000 long variables would be 100 MB from a 100 kB file.
TEST(QuabYaml, WideAliasBombStopsAtTheDecodeBudget) {
  std::string text = "name: demo\nshared: &bee\n  command: x\n  env:\n";
  for (int i = 0; i < 1000; ++i) text += "    V" + std::to_string(i) + ": " + std::string(100, 'v') + "\n";
  text += "bees:\n";
  for (int i = 0; i < 1000; ++i) text += "  b" + std::to_string(i) + ": *bee\n";
  auto config = parse_quab_yaml(text);
  ASSERT_FALSE(config);
  // The text is valid YAML and each bee is well formed, so the message has to be the one about
  // size; any other error would mean the budget was not what stopped it.
  EXPECT_NE(config.error().find("grows beyond the size limit"), std::string::npos) << config.error();

  // The same shape at a sensible size is fine.
  std::string modest = "name: demo\nshared: &bee {command: x, env: {A: '1', B: '2'}}\nbees:\n";
  for (int i = 0; i < 50; ++i) modest += "  b" + std::to_string(i) + ": *bee\n";
  auto loaded = parse_quab_yaml(modest);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->bees.size(), 50u);
}

// A text without aliases must never hit the budget, however dense its nodes.
TEST(QuabYaml, DenseFileWithoutAliasesFitsTheBudget) {
  // In a flow mapping a key may stand alone, so "a0,a1,a2" gives variables with empty values. That
  // packs a key node and a value node into a few bytes, close to the most nodes a text can hold
  // without aliases.
  std::string text = "name: demo\nbees:\n  web:\n    command: x\n    env: {";
  // The index keeps the names distinct; equal names would collapse into one entry and the size
  // check below would fail.
  for (int i = 0; i < 50000; ++i) text += (i ? ",a" : "a") + std::to_string(i);
  text += "}\n    restart_when_changed: [";
  // List items may repeat, so a bare "r" will do: two bytes per item including the comma, and
  // 50000 items must come out.
  for (int i = 0; i < 50000; ++i) text += i ? ",r" : "r";
  text += "]\n";
  auto config = parse_quab_yaml(text);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->bees.find("web")->env.size(), 50000u);
  EXPECT_EQ(config->bees.find("web")->restart_when_changed.size(), 50000u);
}

}  // namespace
}  // namespace marplune::project
