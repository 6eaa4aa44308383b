import { fileDiffLines, fileDiffSection, splitPath } from "./diffText";
import { countInLine, lineOfMatch, nextMatch, previousMatch, splitMatches } from "./diffSearch";
import { branchStateOf, errorText, switchErrorText } from "./gitTypes";

const DIFF = [
  "diff --git a/src/a.ts b/src/a.ts",
  "index 1..2 100644",
  "--- a/src/a.ts",
  "+++ b/src/a.ts",
  "@@ -1,2 +1,2 @@",
  " keep",
  "-old",
  "+new",
  "diff --git a/src/a.ts.bak b/src/a.ts.bak",
  "--- a/src/a.ts.bak",
  "diff --git a/old.ts b/new.ts",
  "",
  "diff --git a/notes.md b/notes.md",
  "new file mode 100644",
  "--- /dev/null",
  "+++ b/notes.md",
  "@@ -0,0 +1,1 @@",
  "+hello",
  "",
].join("\n");

test("a file's section runs from its header to just before the next section", () => {
  expect(fileDiffSection(DIFF, "src/a.ts")?.split("\n")).toEqual([
    "diff --git a/src/a.ts b/src/a.ts",
    "index 1..2 100644",
    "--- a/src/a.ts",
    "+++ b/src/a.ts",
    "@@ -1,2 +1,2 @@",
    " keep",
    "-old",
    "+new",
  ]);
  // The last section runs to the end of the text, final line break included.
  expect(fileDiffSection(DIFF, "notes.md")?.endsWith("+hello\n")).toBe(true);
});

test.each([
  // A renamed file's header names two paths, so neither of them finds it.
  ["new.ts"],
  ["old.ts"],
  ["missing.bin"],
])("no section for %j gives no lines", (path) => {
  expect(fileDiffSection(DIFF, path)).toBeNull();
  expect(fileDiffLines(DIFF, path)).toEqual([]);
});

test("lines are sorted into kinds in the order headers, hunks, additions, deletions, context", () => {
  expect(fileDiffLines(DIFF, "src/a.ts")).toEqual([
    { kind: "context", text: "index 1..2 100644" },
    { kind: "header", text: "--- a/src/a.ts" },
    { kind: "header", text: "+++ b/src/a.ts" },
    { kind: "hunk", text: "@@ -1,2 +1,2 @@" },
    { kind: "context", text: " keep" },
    { kind: "deletion", text: "-old" },
    { kind: "addition", text: "+new" },
  ]);
  expect(fileDiffLines(DIFF, "notes.md").map((l) => l.kind)).toEqual([
    "context",
    "header",
    "header",
    "hunk",
    "addition",
    "context",
  ]);
});

test.each([
  ["src/app/main.ts", "main.ts", "src/app"],
  ["README.md", "README.md", ""],
  ["build/", "", "build"],
])("splitPath(%j) is %j in %j", (path, name, folder) => {
  expect(splitPath(path)).toEqual({ name, folder });
});

test.each([
  ["aaa", "a", 3],
  ["aaa", "aa", 1],
  ["Foo foo FOO", "foo", 3],
  ["a.b.c", ".", 2],
  ["(x) [y] $z", "[y]", 1],
  ["path/to/file", "/", 2],
  ["anything", "", 0],
  ["", "x", 0],
])("%j holds %j %i times", (line, query, count) => {
  expect(countInLine(line, query)).toBe(count);
});

test("splitMatches cuts a line into plain and numbered pieces, keeping the line's own case", () => {
  expect(splitMatches("Foo bar foo", "foo", 4)).toEqual([
    { text: "Foo", match: 4 },
    { text: " bar ", match: null },
    { text: "foo", match: 5 },
  ]);
  expect(splitMatches("nothing", "x", 1)).toEqual([{ text: "nothing", match: null }]);
  expect(splitMatches("", "x", 1)).toEqual([{ text: "", match: null }]);
});

test.each([
  [[0, 2, 0, 3], 1, 1],
  [[0, 2, 0, 3], 2, 1],
  [[0, 2, 0, 3], 3, 3],
  [[0, 2, 0, 3], 5, 3],
  [[0, 2, 0, 3], 6, -1],
  [[0, 2, 0, 3], 0, -1],
  [[], 1, -1],
])("in lines counting %j, match %i is on line %i", (counts, n, line) => {
  expect(lineOfMatch(counts, n)).toBe(line);
});

test.each([
  // current, total, next, previous
  [1, 5, 2, 5],
  [5, 5, 1, 4],
  [3, 5, 4, 2],
  // The current number can exceed the shown file's matches after another file is selected.
  [5, 2, 1, 4],
  [1, 0, 1, 1],
])("from %i of %i the next match is %i and the previous %i", (current, total, next, previous) => {
  expect(nextMatch(current, total)).toBe(next);
  expect(previousMatch(current, total)).toBe(previous);
});

test.each([
  [
    "PTY error: Failed to switch branch: error: pathspec 'x' did not match any file(s) known to git",
    "pathspec 'x' did not match any file(s) known to git",
  ],
  ["pty ERROR:Failed to switch branch:   Error:  local changes", "local changes"],
  [
    "PTY error: Failed to switch branch: Your local changes would be overwritten",
    "Your local changes would be overwritten",
  ],
  [
    "PTY error: git checkout failed: No such file or directory",
    "PTY error: git checkout failed: No such file or directory",
  ],
  ["error: bare", "bare"],
])("a refused switch %j shows as %j", (text, shown) => {
  expect(switchErrorText(text)).toBe(shown);
});

test.each([
  [
    { branch: "main", dirty: true, hasUpstream: true },
    { name: "main", dirty: true, hasUpstream: true },
  ],
  [
    { branch: "HEAD", dirty: false },
    { name: "HEAD", dirty: false, hasUpstream: false },
  ],
  [{ branch: "", dirty: false }, null],
])("branch reply %j gives %j", (reply, state) => {
  expect(branchStateOf(reply)).toEqual(state);
});

test.each([
  ["Config error: Directory not found: /x", "Config error: Directory not found: /x"],
  [new Error("boom"), "boom"],
  [42, "42"],
])("the text of rejection %j is %j", (e, text) => {
  expect(errorText(e)).toBe(text);
});
