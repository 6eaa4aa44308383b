/*
 * Pins down how a bee's settings cross between JSON and BeeConfig, in both directions. A table of
 * inputs goes through from_command_arg, and each row expects either an equal config or an exact
 * error text. The writer tests compare whole output strings, so key order, nulls and defaults are
 * all part of what is checked. The last test joins the two halves by writing a bee to text,
 * parsing it and reading it back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "project/bee_config.hpp"

// The tables name only the fields that differ from the defaults; g++ 12 warns about the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace marplune::project {
namespace {

TEST(BeeConfigFromCommandArg, ObjectAndArrayForms) {
  // Expected result for three inputs: the bare object, the object with null working_dir and group
  // plus an unknown key, and the seven-element array that leaves out type.
  const BeeConfig only_command{.command = "npm start"};
  // Every field here differs from its default, so a value that was not read would not be hidden by
  // a matching default.
  const BeeConfig full{.command = "claude",
                       .working_dir = "/srv",
                       .auto_start = true,
                       .auto_restart = true,
                       .restart_when_changed = {"src"},
                       .env = {{"A", "1"}},
                       .group = "agents",
                       .type = "agent"};
  // Array elements are taken by position, in the same order the ordered writer uses. Seven
  // elements are enough because type falls back to "command"; six give "invalid length 6", and
  // nine give a different message about fewer elements. A default covers absence, not null: a null
  // type is an error in both forms, while null working_dir and group mean unset. Keys are
  // case-sensitive, so "Command" counts as a missing command.
  const struct {
    std::string json;
    std::optional<BeeConfig> expected;
    // Defaults to empty so that rows expecting success can omit it; a row with nullopt has to give
    // the full message.
    std::string error = {};
  } rows[] = {
      {R"({"command":"npm start"})", only_command},
      {R"({"command":"npm start","working_dir":null,"group":null,"colour":"red"})", only_command},
      {R"({"command":"claude","working_dir":"/srv","auto_start":true,"auto_restart":true,)"
       R"("restart_when_changed":["src"],"env":{"A":"1"},"group":"agents","type":"agent"})",
       full},
      {R"({"command":"x","type":""})", BeeConfig{.command = "x", .type = ""}},
      {R"({})", std::nullopt, "missing field `command`"},
      {R"({"Command":"x"})", std::nullopt, "missing field `command`"},
      {R"({"command":null})", std::nullopt, "invalid type: null, expected a string"},
      {R"({"command":1})", std::nullopt, "invalid type: integer `1`, expected a string"},
      {R"({"command":"x","type":null})", std::nullopt, "invalid type: null, expected a string"},
      {R"({"command":"x","env":{"PORT":3000}})", std::nullopt, "invalid type: integer `3000`, expected a string"},
      {R"({"command":"x","env":{"DEBUG":true}})", std::nullopt, "invalid type: boolean `true`, expected a string"},
      {R"({"command":"x","env":null})", std::nullopt, "invalid type: null, expected a map"},
      {R"({"command":"x","env":[]})", std::nullopt, "invalid type: sequence, expected a map"},
      {R"({"command":"x","auto_start":"true"})", std::nullopt, "invalid type: string \"true\", expected a boolean"},
      {R"({"command":"x","auto_restart":1})", std::nullopt, "invalid type: integer `1`, expected a boolean"},
      {R"({"command":"x","restart_when_changed":null})", std::nullopt, "invalid type: null, expected a sequence"},
      {R"({"command":"x","restart_when_changed":["a",2.5]})", std::nullopt,
       "invalid type: floating point `2.5`, expected a string"},
      {R"({"command":"x","working_dir":{}})", std::nullopt, "invalid type: map, expected a string"},
      {R"(["npm start",null,false,false,[],{},null])", only_command},
      {R"(["claude","/srv",true,true,["src"],{"A":"1"},"agents","agent"])", full},
      {R"([])", std::nullopt, "invalid length 0, expected struct BeeConfig with 8 elements"},
      {R"(["x",null,false,false,[],{}])", std::nullopt, "invalid length 6, expected struct BeeConfig with 8 elements"},
      {R"(["x",null,false,false,[],{},null,"command",1])", std::nullopt,
       "invalid length 9, expected fewer elements in array"},
      {R"([1,null,false,false,[],{},null])", std::nullopt, "invalid type: integer `1`, expected a string"},
      {R"(["x",null,false,false,[],{},null,null])", std::nullopt, "invalid type: null, expected a string"},
      {R"("npm start")", std::nullopt, "invalid type: string \"npm start\", expected struct BeeConfig"},
      {R"(null)", std::nullopt, "invalid type: null, expected struct BeeConfig"},
      {R"(7)", std::nullopt, "invalid type: integer `7`, expected struct BeeConfig"},
  };
  for (const auto& row : rows) {
    auto config = BeeConfig::from_command_arg(Json::parse(row.json));
    if (row.expected) {
      // ASSERT leaves the test at the first mismatch, so the dereference below is reached only
      // with a value. The error text is streamed only on failure, when there is an error to read.
      ASSERT_TRUE(config) << row.json << " -> " << config.error();
      EXPECT_EQ(*config, *row.expected) << row.json;
    } else {
      ASSERT_FALSE(config) << row.json;
      EXPECT_EQ(config.error(), row.error) << row.json;
    }
  }
}

TEST(BeeConfigJson, WritesEveryMemberInDeclaredOrder) {
  // Unset optionals are written as null and empty containers as [] or {}, rather than being left
  // out.
  EXPECT_EQ(to_compact(to_ordered_json(BeeConfig{.command = "npm start"})),
            R"({"command":"npm start","working_dir":null,"auto_start":false,"auto_restart":false,)"
            R"("restart_when_changed":[],"env":{},"group":null,"type":"command"})");
  // to_json_value yields keys in alphabetical order, unlike to_ordered_json: auto_restart comes
  // first here and command third.
  EXPECT_EQ(to_compact(to_json_value(BeeConfig{.command = "x",
                                               .working_dir = "/w",
                                               .auto_restart = true,
                                               .env = {{"B", "2"}},
                                               .group = "g",
                                               .type = "agent"})),
            R"({"auto_restart":true,"auto_start":false,"command":"x","env":{"B":"2"},"group":"g",)"
            R"("restart_when_changed":[],"type":"agent","working_dir":"/w"})");
  EXPECT_EQ(to_compact(to_ordered_json(QuabConfig{.name = "demo"})),
            R"({"name":"demo","icon":null,"bees":{},"bee_order":[]})");
  // bee_order is not set on this config, yet the output lists "w", so the writer adds the key
  // found in bees. The nested bee also keeps the declared order and its defaults.
  EXPECT_EQ(
      to_compact(to_ordered_json(QuabConfig{.name = "d", .icon = "i.png", .bees = {{"w", {.command = "c"}}}})),
      R"({"name":"d","icon":"i.png","bees":{"w":{"command":"c","working_dir":null,"auto_start":false,)"
      R"("auto_restart":false,"restart_when_changed":[],"env":{},"group":null,"type":"command"}},"bee_order":["w"]})");
}

TEST(BeeConfigJson, WrittenFormReadsBackToTheSameBee) {
  // Holds values that are easy to lose: an empty env key with an empty value, and an empty type,
  // which must come back as "" and not as the default "command".
  const BeeConfig bee{.command = "c",
                      .working_dir = "w",
                      .auto_start = true,
                      .restart_when_changed = {"a", "b"},
                      .env = {{"K", "V"}, {"", ""}},
                      .group = "g",
                      .type = ""};
  auto read = BeeConfig::from_command_arg(Json::parse(to_compact(to_ordered_json(bee))));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, bee);
}

}  // namespace
}  // namespace marplune::project
