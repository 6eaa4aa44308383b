// With the real xterm.js widget: the slot makes it only on the first output (or when asked), and
// what the connection registered before that reaches it and every widget made after it.

import { Terminal } from "@xterm/xterm";
import { parsed } from "../testing/xtermInJsdom";
import { WidgetSlot } from "./widgetSlot";
import { eventually } from "../testing/eventually";

function slotWithLog() {
  const made: (Terminal | null)[] = [];
  const slot = new WidgetSlot(
    () => {
      const terminal = new Terminal();
      return { terminal, dispose: () => terminal.dispose() };
    },
    (widget) => made.push(widget?.terminal ?? null),
  );
  return { slot, made };
}

/** Has the widget parse a device-attributes query, which it answers through its input handlers. */
async function answerTo(terminal: Terminal) {
  await parsed(terminal, "\x1b[c");
}

test("nothing but output makes the widget; a slot without one has xterm.js's own grid and nothing to clear", () => {
  const { slot, made } = slotWithLog();
  slot.onData(() => {});
  slot.clear();
  slot.reset();
  expect([slot.cols, slot.rows]).toEqual([80, 24]);
  expect(made).toEqual([]);

  let parsedOutput = false;
  slot.write("first output", () => (parsedOutput = true));
  expect(made).toHaveLength(1);
  expect(made[0]!.cols).toBe(slot.cols);
  return eventually(() => {
    expect(parsedOutput).toBe(true);
    expect(made[0]!.buffer.active.getLine(0)?.translateToString(true)).toBe("first output");
  });
});

test("input handlers registered before the widget existed get its answers, until disposed, across a new widget", async () => {
  const { slot, made } = slotWithLog();
  const heard: string[] = [];
  const registration = slot.onData((data) => heard.push(data));
  slot.onBinary(() => {});

  const first = slot.ensure().terminal;
  await answerTo(first);
  expect(heard).toHaveLength(1);

  slot.dispose();
  expect(made).toEqual([first, null]);
  const second = slot.ensure().terminal;
  expect(second).not.toBe(first);
  await answerTo(second);
  expect(heard).toHaveLength(2);

  registration.dispose();
  await answerTo(second);
  expect(heard).toHaveLength(2);
});
