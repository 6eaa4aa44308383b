// The restart line in the real xterm.js widget. Leaving the alternate screen restores the saved
// cursor even when no alternate screen is active: without the saved cursor the line goes to the
// top of the screen and every later run writes over the runs before it.
import type { Terminal } from "@xterm/xterm";
import { openTerminal, parsed } from "../testing/xtermInJsdom";
import { restartSeparator } from "./autoRestartOutput";

const rows = (terminal: Terminal) => {
  const buffer = terminal.buffer.active;
  return Array.from({ length: buffer.length }, (_, i) => buffer.getLine(i)!.translateToString(true)).filter(Boolean);
};

const line = restartSeparator("restarted");

test.each([
  ["on the normal screen", "", "run 1 crashed\r\n", ["run 1 crashed"]],
  ["with a cursor the program saved at the top", "\x1b7", "run 1 crashed\r\n", ["run 1 crashed"]],
  ["with the line not ended", "", "run 1 crashed", ["run 1 crashed"]],
  ["on the alternate screen", "before\r\n\x1b[?1049h", "\x1b[5;1Hfull screen\r\n", ["before"]],
  ["with a scroll region and colours left set", "", "\x1b[2;4r\x1b[31mrun 1 crashed\r\n", ["run 1 crashed"]],
])("the restart line goes below the last output %s", async (_what, before, crash, kept) => {
  const terminal = openTerminal();
  await parsed(terminal, before + crash);
  await parsed(terminal, line + "run 2 crashed\r\n" + line + "run 3 up\r\n");
  expect(terminal.buffer.active.type).toBe("normal");
  expect(rows(terminal)).toEqual([...kept, "── restarted ──", "run 2 crashed", "── restarted ──", "run 3 up"]);
  terminal.dispose();
});
