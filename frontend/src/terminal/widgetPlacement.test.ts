// With the real xterm.js widget: one never shown (not opened) answers the terminal's palette
// queries as an opened one does, and only those queries give it any DOM.

import { Terminal } from "@xterm/xterm";
import { openTerminal, parsed } from "../testing/xtermInJsdom";
import { leaveColorQueriesToPage } from "./colorQuery";
import { openForPaletteRequests, placeWidget } from "./widgetPlacement";

/** What the widget itself sends to the program after parsing `output`. */
async function answersOf(terminal: Terminal, output: string): Promise<string[]> {
  const sent: string[] = [];
  const subscription = terminal.onData((data) => sent.push(data));
  await parsed(terminal, output);
  subscription.dispose();
  return sent;
}

function neverShown(): Terminal {
  const terminal = new Terminal();
  openForPaletteRequests(terminal);
  leaveColorQueriesToPage(terminal);
  return terminal;
}

function shown(): Terminal {
  const terminal = openTerminal();
  leaveColorQueriesToPage(terminal);
  return terminal;
}

test.each([
  ["an indexed colour query", "\x1b]4;1;?\x07"],
  ["a cursor colour query", "\x1b]12;?\x1b\\"],
  ["two special colours in one OSC", "\x1b]10;?;?\x07"],
  ["a colour set, then asked for", "\x1b]4;2;#102030\x07\x1b]4;2;?\x07"],
  ["device attributes and the cursor position", "\x1b[c\x1b[6n"],
])("%s gets the same answer from a widget never shown", async (_what, output) => {
  const expected = await answersOf(shown(), output);
  expect(expected.length).toBeGreaterThan(0);
  expect(await answersOf(neverShown(), output)).toEqual(expected);
});

test("plain text and the page's own colour queries give a widget never shown no DOM", async () => {
  const terminal = neverShown();
  expect(await answersOf(terminal, "hello\r\n\x1b]11;?\x07\x1b]10;?\x1b\\")).toEqual([]);
  expect(terminal.element).toBeUndefined();
  expect(terminal.buffer.active.getLine(0)?.translateToString(true)).toBe("hello");
});

test("a widget opened outside the document by a palette query moves into the view on show", async () => {
  const terminal = neverShown();
  await answersOf(terminal, "\x1b]4;1;?\x07");
  const element = terminal.element!;
  expect(element.isConnected).toBe(false);
  const container = document.createElement("div");
  document.body.appendChild(container);
  placeWidget(terminal, container);
  expect(terminal.element).toBe(element);
  expect(element.parentElement).toBe(container);
});
