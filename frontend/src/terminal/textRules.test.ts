import { countMatches, titleToName } from "./textRules";

test.each([
  ["✳ Fixing the login bug", "Fixing the login bug"],
  ["*   Refactor  ", "Refactor"],
  ["✱Task", "Task"],
  ["※ a", "a"],
  ["⁎ b", "b"],
  ["  plain title  ", "plain title"],
  ["✳✳ two marks", "✳ two marks"],
  ["✳   ", null],
  ["", null],
  ["-> not a mark", "-> not a mark"],
])("the title %j names the bee %j", (title, name) => {
  expect(titleToName(title)).toBe(name);
});

test.each([
  [["Error here", "no error", "ERROR ERROR"], "error", 4],
  [["aaaa"], "aa", 2],
  [["abc"], "", 0],
  [[], "x", 0],
  [["Straße"], "STRASSE", 0],
  [["x.y.z"], ".", 2],
])("countMatches(%j, %j) is %i", (lines, query, count) => {
  expect(countMatches(lines, query)).toBe(count);
});
