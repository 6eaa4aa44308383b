import { countMatches, MAX_TITLE_NAME_CHARS, titleToName } from "./textRules";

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

// A title of any length names a bee by its first few hundred characters, cut between two.
test.each([
  ["a million bytes", "✳ " + "t".repeat(1_000_000), "t".repeat(MAX_TITLE_NAME_CHARS)],
  ["characters of two code units", "😀".repeat(MAX_TITLE_NAME_CHARS + 1), "😀".repeat(MAX_TITLE_NAME_CHARS)],
  ["a cut after a blank", "a".repeat(MAX_TITLE_NAME_CHARS - 1) + " b", "a".repeat(MAX_TITLE_NAME_CHARS - 1)],
])("a long title is cut: %s", (_what, title, name) => {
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
