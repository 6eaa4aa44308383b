/*
 * Checks edits that change a JSON text in place, member by member, and leave comments, key order
 * and number spelling elsewhere as they were. The splice rows go through one helper, which parses
 * the text, applies an edit to a copy of the tree and has the difference between the two trees
 * written into the text. It does this twice, with the whole tree and with only the touched
 * top-level members, and wants the same text from both. The other tests take the two readers on
 * their own: which members get built, and where a fault is reported.
 */
#include "commands/agent_tools/json_text_splice.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace marplune::commands {
namespace {

// The port differs from the 3000 in the row that already holds an entry, so in that row type is
// equal on both sides and only the url has to be written.
const Json kEntry = Json{{"type", "sse"}, {"url", "http://localhost:4000/sse"}};

// The text after `edit`, spliced from the whole document and, as the file edits do, from only the
// members the edit touched; both must give the same text.
std::string edited(const std::string& text, const std::function<void(Json&)>& edit) {
  const auto before = parse_commented_json(text);
  // A text that does not parse comes back as a message, so the row fails in the caller's
  // comparison with the reason in view.
  if (!before) return "error: " + before.error();
  // The edit works on a copy because the splice needs both trees to find what differs. For
  // 12345678901234567890123 both hold the same rounded number, so nothing differs there and the
  // digits in the text stay.
  Json after = *before;
  edit(after);
  std::string whole = text;
  splice_json_changes(whole, *before, after);

  // Collects the top-level keys that the edit removed, changed or added. If either side is not an
  // object the list stays empty, and the value is replaced whole further down.
  std::vector<std::string> touched;
  if (before->is_object() && after.is_object()) {
    for (const auto& [key, value] : before->items()) {
      // The contains check must come first: subscripting a key that after lacks would add it, and
      // the removal would be lost.
      if (!after.contains(key) || after[key] != value) touched.push_back(key);
    }
    for (const auto& [key, value] : after.items()) {
      if (!before->contains(key)) touched.push_back(key);
    }
  }
  // Untouched members end up in neither partial tree, and the splice must not take them for
  // removed. Adding mcpServers to a file with b and a gives touched = [mcpServers], a tree {}
  // before and {"mcpServers": ...} after; b and a stay in the text.
  const auto members_before = parse_json_members(text, touched);
  if (!members_before) return "error: " + members_before.error();
  Json members_after = *members_before;
  if (members_after.is_object() && after.is_object()) {
    for (const auto& key : touched) {
      // A touched key that after lacks was removed by the edit, so it is erased here to make the
      // partial trees differ in the same way as the whole ones.
      if (after.contains(key)) members_after[key] = after[key];
      else members_after.erase(key);
    }
  } else {
    // When null becomes {"a": 1}, parse_json_members returns the null itself, and the whole new
    // value is set against it.
    members_after = after;
  }
  std::string from_members = text;
  splice_json_changes(from_members, *members_before, members_after);
  // EXPECT rather than ASSERT lets the function go on and return, so the caller still compares the
  // text with the row's expected one.
  EXPECT_EQ(from_members, whole) << text;
  return whole;
}

// Only the changed members are written: the whole document written back sorts its keys and turns
// a 23-digit integer into 1.2345678901234568e+22, and comments, which Gemini accepts, make the file
// unreadable to the edit.
TEST(SpliceJsonChanges, ChangesOnlyTheMembersThatChanged) {
  // Subscripting creates mcpServers when it is missing, so one edit serves {} as well as files
  // that already list servers.
  const auto put_entry = [](Json& d) { d["mcpServers"]["marplune"] = kEntry; };
  // Needs a document that has mcpServers, as the rows using it do; subscripting would otherwise
  // add the key.
  const auto drop_entry = [](Json& d) { d["mcpServers"].erase("marplune"); };
  const struct {
    // Designated initializers must follow the order of declaration, so moving a field here means
    // reordering the rows.
    std::string name, text;
    std::function<void(Json&)> edit;
    std::string expected;
  } rows[] = {
      {.name = "a new member goes after the last, indented as its neighbours",
       .text = "{\n  \"zeta\": 1,\n  \"big\": 12345678901234567890123,\n  \"ratio\": 1.10,\n  \"mcpServers\": {\n"
               "    \"other\": {\n      \"command\": \"x\"\n    }\n  }\n}\n",
       .edit = put_entry,
       .expected = "{\n  \"zeta\": 1,\n  \"big\": 12345678901234567890123,\n  \"ratio\": 1.10,\n  \"mcpServers\": {\n"
                   "    \"other\": {\n      \"command\": \"x\"\n    },\n    \"marplune\": {\n      \"type\": \"sse\",\n"
                   "      \"url\": \"http://localhost:4000/sse\"\n    }\n  }\n}\n"},
      {.name = "a missing object is added whole, in the file's own indentation",
       .text = "{\n    \"b\": 1.50E+3,\n    \"a\": [1, 2]\n}",
       .edit = put_entry,
       .expected =
           "{\n    \"b\": 1.50E+3,\n    \"a\": [1, 2],\n    \"mcpServers\": {\n        \"marplune\": {\n"
           "            \"type\": \"sse\",\n            \"url\": \"http://localhost:4000/sse\"\n        }\n    }\n}"},
      {.name = "an empty file's object gets the pretty form",
       .text = "{}",
       .edit = put_entry,
       .expected = "{\n  \"mcpServers\": {\n    \"marplune\": {\n      \"type\": \"sse\",\n"
                   "      \"url\": \"http://localhost:4000/sse\"\n    }\n  }\n}"},
      {.name = "a one-line document stays on one line",
       .text = R"({"mcpServers": {"a": 1}, "n": 1.0})",
       .edit = put_entry,
       .expected =
           R"({"mcpServers": {"a": 1, "marplune": {"type":"sse","url":"http://localhost:4000/sse"}}, "n": 1.0})"},
      {.name = "comments stay; of the entry only the url changes",
       .text = "{\n  // picked in the theme dialog\n  \"theme\": \"Dark\", /* why */\n  \"mcpServers\": {\n"
               "    \"marplune\": {\"type\": \"sse\", \"url\": \"http://localhost:3000/sse\"} // ours\n  }\n}",
       .edit = put_entry,
       .expected = "{\n  // picked in the theme dialog\n  \"theme\": \"Dark\", /* why */\n  \"mcpServers\": {\n"
                   "    \"marplune\": {\"type\": \"sse\", \"url\": \"http://localhost:4000/sse\"} // ours\n  }\n}"},
      {.name = "a replaced value is indented as its line",
       .text = "{\n  \"mcpServers\": {\n    \"marplune\": \"old\"\n  }\n}",
       .edit = put_entry,
       .expected = "{\n  \"mcpServers\": {\n    \"marplune\": {\n      \"type\": \"sse\",\n"
                   "      \"url\": \"http://localhost:4000/sse\"\n    }\n  }\n}"},
      {.name = "after a last member with a comment, the comma goes before the comment",
       .text = "{\n  \"mcpServers\": {\n    \"a\": 1 // first\n  }\n}",
       .edit = put_entry,
       .expected = "{\n  \"mcpServers\": {\n    \"a\": 1, // first\n    \"marplune\": {\n      \"type\": \"sse\",\n"
                   "      \"url\": \"http://localhost:4000/sse\"\n    }\n  }\n}"},
      {.name = "the only member goes with its line and comment; the object is left as {}",
       .text = "{\n  \"mcpServers\": {\n    \"marplune\": {\"url\": \"u\"} // ours\n  },\n  \"x\": 2\n}",
       .edit = drop_entry,
       .expected = "{\n  \"mcpServers\": {},\n  \"x\": 2\n}"},
      {.name = "a first member goes with its comma, the comment about the next stays",
       .text = "{\"mcpServers\": {\n  \"marplune\": 1,\n  // work\n  \"work\": 2\n}}",
       .edit = drop_entry,
       .expected = "{\"mcpServers\": {\n  // work\n  \"work\": 2\n}}"},
      {.name = "a last member takes the comma before it, not the comment after it",
       .text = "{\"mcpServers\": {\n  \"a\": 1, // about a\n  \"marplune\": 2\n}}",
       .edit = drop_entry,
       .expected = "{\"mcpServers\": {\n  \"a\": 1 // about a\n}}"},
      {.name = "a file with carriage returns gets them in what is added and keeps none of what goes",
       .text = "{\r\n  \"mcpServers\": {\r\n    \"old\": 1,\r\n    \"marplune\": 2,\r\n    \"b\": 3\r\n  }\r\n}\r\n",
       .edit =
           [](Json& d) {
             // One edit takes a member from the middle and adds one at the end: marplune goes with
             // its line, and b, which was last and had no comma, gets one before new follows.
             d["mcpServers"].erase("marplune");
             d["mcpServers"]["new"] = Json{{"x", 1}};
           },
       .expected = "{\r\n  \"mcpServers\": {\r\n    \"old\": 1,\r\n    \"b\": 3,\r\n    \"new\": {\r\n      \"x\": "
                   "1\r\n    }\r\n"
                   "  }\r\n}\r\n"},
      {.name = "the line break that ends a comment line above stays",
       .text = "{\"mcpServers\": {\n  \"a\": 1, // about a\n  // mine\n  \"marplune\": 2\n}}",
       .edit = drop_entry,
       .expected = "{\"mcpServers\": {\n  \"a\": 1 // about a\n  // mine\n}}"},
      {.name = "in one line",
       .text = R"({"mcpServers": { "a": 1, "marplune": 2, "b": 3 }})",
       .edit = drop_entry,
       .expected = R"({"mcpServers": { "a": 1, "b": 3 }})"},
      {.name = "a key spelt with escapes is the same key",
       .text = R"({"mcpServers": {"marplun\u0065": 2, "b": 3}})",
       .edit = drop_entry,
       .expected = R"({"mcpServers": {"b": 3}})"},
      {.name = "a duplicated key goes in every copy",
       .text = R"({"mcpServers": {"marplune": 1, "b": 3, "marplune": 2}})",
       .edit = drop_entry,
       .expected = R"({"mcpServers": {"b": 3}})"},
      {.name = "a value that is not an object on both sides is written whole",
       .text = "{\"hooks\": {\"Notification\": [1,  2]}}",
       .edit = [](Json& d) { d["hooks"]["Notification"].push_back(3); },
       .expected = "{\"hooks\": {\"Notification\": [1,2,3]}}"},
      {.name = "a byte order mark and a document that does not change",
       .text = "\xEF\xBB\xBF{\"a\": 1.000}",
       .edit = [](Json&) {},
       .expected = "\xEF\xBB\xBF{\"a\": 1.000}"},
      {.name = "a top level of another kind is replaced",
       .text = "null",
       .edit =
           [](Json& d) {
             d = Json{{"a", 1}};
           },
       .expected = "{\n  \"a\": 1\n}"},
  };
  for (const auto& row : rows) {
    const std::string result = edited(row.text, row.edit);
    EXPECT_EQ(result, row.expected) << row.name;
    // Guards the rows themselves: a misplaced comma in both the result and the expected text would
    // pass the comparison above but not this.
    EXPECT_TRUE(parse_commented_json(result).has_value()) << row.name;
  }
}

// An edit of .claude.json built the whole tree, ten times the file's size, to change one member.
TEST(ParseJsonMembers, BuildsOnlyTheMembersAskedForAndChecksTheWholeText) {
  // A requested member that the text lacks is simply left out, and a top level that is not an
  // object comes back whole. In the last row column 23 is the brace right after tru, where the
  // literal breaks off.
  const struct {
    std::string text;
    std::vector<std::string> members;
    std::string expected;  // the value's compact text, or "error: " and the reason
  } rows[] = {
      {.text = R"({"projects": {"big": [1, 2]}, "mcpServers": {"a": 1}, "x": 2})",
       .members = {"mcpServers"},
       .expected = R"({"mcpServers":{"a":1}})"},
      {.text = R"({"projects": 1})", .members = {"mcpServers"}, .expected = "{}"},
      // A key given twice counts with its last value, as the whole reader takes it.
      {.text = R"({"hooks": 1, "hooks": {"b": 2}})", .members = {"hooks"}, .expected = R"({"hooks":{"b":2}})"},
      {.text = "// lead\n{\"telemetry\": /* c */ {\"enabled\": true} // end\n}",
       .members = {"telemetry"},
       .expected = R"({"telemetry":{"enabled":true}})"},
      {.text = "[1, 2]", .members = {"hooks"}, .expected = "[1,2]"},
      {.text = "null", .members = {"telemetry"}, .expected = "null"},
      // A fault anywhere counts, also in a member that is not built.
      {.text = R"({"projects": {"a": tru}, "mcpServers": {}})",
       .members = {"mcpServers"},
       .expected = "error: not valid JSON at line 1, column 23"},
  };
  for (const auto& row : rows) {
    const auto parsed = parse_json_members(row.text, row.members);
    EXPECT_EQ(parsed ? to_compact(*parsed) : "error: " + parsed.error(), row.expected) << row.text;
  }
}

// The column is that of the first character that does not fit: in {"a": 1,} the closing brace at
// 9, not the comma at 8, and after tru the line break at 11. The 200 brackets are balanced, so
// depth is the only complaint, and it comes without a position.
TEST(ParseCommentedJson, SaysWhereTheTextStopsBeingJsonInItsOwnWords) {
  const struct {
    std::string text, error;
  } rows[] = {
      {"{\"a\": 1,}", "not valid JSON at line 1, column 9"},
      {"{\n  \"a\": tru\n}", "not valid JSON at line 2, column 11"},
      {"", "not valid JSON at line 1, column 1"},
      {std::string(200, '[') + std::string(200, ']'), "nests deeper than 128 levels"},
  };
  for (const auto& row : rows) {
    const auto parsed = parse_commented_json(row.text);
    // Has to end the test on failure, because a successful parse holds no error to read below.
    ASSERT_FALSE(parsed.has_value()) << row.text;
    EXPECT_EQ(parsed.error(), row.error) << row.text;
  }
  // Both comment forms are skipped like white space, before the object and inside it; a failed
  // parse would not compare equal either.
  EXPECT_EQ(parse_commented_json("// top\n{\"a\": /* one */ 1}\n"), Json({{"a", 1}}));
}

}  // namespace
}  // namespace marplune::commands
