import { fakeIpc } from "../testing/fakeIpc";
import type { ResolvedTheme } from "../theme/theme";
import { answerColorQuery, colorAnswer, ColorQueryScanner, xtermRgb } from "./colorQuery";

vi.mock("../core/bridge", async () => (await import("../testing/fakeIpc")).fakeIpcModule);

const bytes = (text: string) => new TextEncoder().encode(text);
const text = (data: number[]) => new TextDecoder().decode(Uint8Array.from(data));

const BG_BEL = "\x1b]11;?\x07";
const FG_ST = "\x1b]10;?\x1b\\";

test.each<[string, string[], string[]]>([
  ["a background query ended by BEL", [`hello${BG_BEL}`], ["background"]],
  ["a foreground query ended by ST", [FG_ST], ["foreground"]],
  ["both queries in one chunk, in order", [`${FG_ST}x${BG_BEL}`], ["foreground", "background"]],
  ["a query split across two chunks", ["ab\x1b]1", "1;?\x07cd"], ["background"]],
  ["a query split just before its terminator", ["\x1b]10;?", "\x07"], ["foreground"]],
  ["a query at the very end of a chunk", [`${"x".repeat(4090)}\x1b]11;?`, "\x1b\\"], ["background"]],
  ["a query whose terminator is something else", ["\x1b]11;?x"], []],
  ["a colour being set, not asked", ["\x1b]11;#000000\x07"], []],
  [
    "a query among colour sequences",
    [`\x1b[01;34mdir\x1b[0m${BG_BEL}\x1b[0m\x1b]1`, "0;?\x07"],
    ["background", "foreground"],
  ],
  ["another OSC number", ["\x1b]12;?\x07"], []],
  ["an answered query is not found again in the next chunk", [BG_BEL, "\x07"], ["background"]],
])("finds %s", (_what, chunks, expected) => {
  const scanner = new ColorQueryScanner();
  expect(chunks.flatMap((c) => scanner.scan(bytes(c)))).toEqual(expected);
});

test.each<[ResolvedTheme, "background" | "foreground", string]>([
  ["dark", "background", "\x1b]11;rgb:0c0c/0a0a/0606\x1b\\"],
  ["dark", "foreground", "\x1b]10;rgb:f8f8/f4f4/eded\x1b\\"],
  ["light", "background", "\x1b]11;rgb:fefe/fcfc/f8f8\x1b\\"],
  ["light", "foreground", "\x1b]10;rgb:1a1a/1515/0808\x1b\\"],
])("the %s %s answer", (theme, kind, answer) => {
  expect(colorAnswer(kind, theme)).toBe(answer);
});

test("xtermRgb writes each channel byte twice in lower case", () => {
  expect(xtermRgb("#0C0A06")).toBe("rgb:0c0c/0a0a/0606");
});

test("each query of a stream gets exactly one answer, written to the bee", () => {
  fakeIpc.reset();
  fakeIpc.answers.set("write_pty", () => null);
  const scanner = new ColorQueryScanner();
  answerColorQuery(bytes(`a${BG_BEL}\x1b]1`), "p/web", "dark", scanner);
  answerColorQuery(bytes("0;?\x1b\\"), "p/web", "dark", scanner);
  answerColorQuery(bytes("plain output"), "p/web", "dark", scanner);
  expect(fakeIpc.calls.map((c) => [c.args!.beeId, text(c.args!.data as number[])])).toEqual([
    ["p/web", "\x1b]11;rgb:0c0c/0a0a/0606\x1b\\"],
    ["p/web", "\x1b]10;rgb:f8f8/f4f4/eded\x1b\\"],
  ]);
});
