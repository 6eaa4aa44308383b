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
  ["output that asks nothing", "\x1b]0;title?\x07plain", [], [], true],
])("%s", (_what, text, answers, forWidget, other) => {
  expect(sorted(text)).toEqual({ answers, forWidget, other });
});
