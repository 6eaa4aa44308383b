import { sortHiddenRequests } from "./hiddenRequests";

const sorted = (text: string) => sortHiddenRequests(Uint8Array.from(text, (c) => c.charCodeAt(0)));

test.each([
  ["primary device attributes", "\x1b[c", ["\x1b[?1;2c"], [], false],
  ["primary device attributes with its zero", "\x1b[0c", ["\x1b[?1;2c"], [], false],
  ["secondary device attributes", "\x1b[>c", ["\x1b[>0;276;0c"], [], false],
  ["device status", "\x1b[5n", ["\x1b[0n"], [], false],
  ["the cursor position, both forms", "\x1b[6n\x1b[?6n", [], ["\x1b[6n", "\x1b[?6n"], false],
  ["a mode report and a setting report", "\x1b[?2004$p\x1bP$qm\x1b\\", [], ["\x1b[?2004$p", "\x1bP$qm\x1b\\"], false],
  ["a palette colour", "\x1b]4;1;?\x07", [], ["\x1b]4;1;?\x07"], false],
  ["the page's own colour queries", "\x1b]11;?\x07\x1b]10;?\x1b\\", [], [], false],
  ["requests among output", "text\x1b[c\x1b[31mmore", ["\x1b[?1;2c"], [], true],
  ["output that asks nothing", "\x1b]1;icon?\x07plain", [], [], true],
])("%s", (_what, text, answers, forWidget, other) => {
  expect(sorted(text)).toMatchObject({ answers, forWidget, other });
});

// What the user hears of a hidden bee comes on its channel beside the requests. A BEL that ends a
// string is no bell; a bell or a title alone is no output the view missed.
test.each([
  ["a bell", "\x07", true, null, false],
  ["a bell among requests", "\x1b[c\x07\x1b[5n", true, null, false],
  ["a bell inside an escape", "\x1b\x07c", true, null, true],
  ["strings ended by BEL", "\x1b]11;?\x07\x1b]8;;http://a\x07", false, null, true],
  ["a title, each kind", "\x1b]0;first\x07\x1b]2;second\x1b\\", false, "second", false],
  ["a title that is a question mark", "\x1b]2;?\x07", false, "?", false],
  ["a bell after a title", "\x1b]0;t\x07\x07", true, "t", false],
  ["text", "plain\x07", true, null, true],
])("%s", (_what, text, bell, title, other) => {
  expect(sorted(text)).toMatchObject({ bell, title, other });
});

test("a title is read as UTF-8", () => {
  const bytes = new TextEncoder().encode("\x1b]2;✳ Ação\x07");
  expect(sortHiddenRequests(bytes).title).toBe("✳ Ação");
});
