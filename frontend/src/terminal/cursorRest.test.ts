// With the real xterm.js widget: a shown terminal's cursor stops blinking after a quiet spell and
// blinks again on input, output, focus or a press; while it rests, the widget's hidden text field
// is read-only, so the engine's caret in it stops blinking too.

import type { Terminal } from "@xterm/xterm";
import { openTerminal } from "../testing/xtermInJsdom";
import { CURSOR_REST_AFTER_MS, CURSOR_RESTING_CLASS, restCursorWhenIdle } from "./cursorRest";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function shownWithRest(): { terminal: Terminal; container: HTMLElement; stop: () => void } {
  const terminal = openTerminal();
  const container = terminal.element!.parentElement!;
  return { terminal, container, stop: restCursorWhenIdle(terminal, container) };
}

// The cursor's class and the text field's caret rest together.
function resting(container: HTMLElement): boolean {
  const rests = container.classList.contains(CURSOR_RESTING_CLASS);
  expect(container.querySelector("textarea")!.readOnly).toBe(rests);
  return rests;
}
const press = (type: string, terminal: Terminal) =>
  terminal.textarea!.dispatchEvent(new Event(type, { bubbles: true, cancelable: true }));

test("the cursor blinks through a quiet spell just short of the limit and rests at it", async () => {
  const { container } = shownWithRest();
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS - 1);
  expect(resting(container)).toBe(false);
  await vi.advanceTimersByTimeAsync(1);
  expect(resting(container)).toBe(true);
});

test.each<[string, (terminal: Terminal, container: HTMLElement) => void]>([
  ["a keystroke", (terminal) => terminal.input("x")],
  ["output", (terminal) => terminal.write("building…\r\n")],
  ["the focus", (_terminal, container) => container.dispatchEvent(new FocusEvent("focusin", { bubbles: true }))],
  ["a key press", (terminal) => press("keydown", terminal)],
  ["a pointer press", (terminal) => press("mousedown", terminal)],
])("%s wakes a resting cursor and, midway through a spell, puts its rest off", async (_what, act) => {
  const { terminal, container } = shownWithRest();
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(resting(container)).toBe(true);

  act(terminal, container);
  await vi.advanceTimersByTimeAsync(0);
  expect(resting(container)).toBe(false);

  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS / 2);
  act(terminal, container);
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS - 1);
  expect(resting(container)).toBe(false);
  await vi.advanceTimersByTimeAsync(1);
  expect(resting(container)).toBe(true);
});

test("once ended, the cursor blinks and nothing puts it to rest", async () => {
  const { terminal, container, stop } = shownWithRest();
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  stop();
  expect(resting(container)).toBe(false);
  terminal.input("x");
  await vi.advanceTimersByTimeAsync(3 * CURSOR_REST_AFTER_MS);
  expect(resting(container)).toBe(false);
});

test("the key that wakes a resting terminal finds its text field writable when the widget reads it", async () => {
  const { terminal } = shownWithRest();
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  let writableForTheWidget: boolean | null = null;
  terminal.textarea!.addEventListener("keydown", () => (writableForTheWidget = !terminal.textarea!.readOnly));
  press("keydown", terminal);
  expect(writableForTheWidget).toBe(true);
});

test("a terminal that takes no input keeps its text field read-only when it wakes", async () => {
  const { terminal } = shownWithRest();
  terminal.options.disableStdin = true;
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  press("keydown", terminal);
  expect(terminal.textarea!.readOnly).toBe(true);
});

test("an input method's unfinished text keeps the terminal awake however long the user pauses over it", async () => {
  const { terminal, container } = shownWithRest();
  press("compositionstart", terminal);
  await vi.advanceTimersByTimeAsync(3 * CURSOR_REST_AFTER_MS);
  expect(resting(container)).toBe(false);
  press("compositionend", terminal);
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect(resting(container)).toBe(true);
});

test("resting and waking leave the text field's text and selection as they were", async () => {
  const { terminal } = shownWithRest();
  const field = terminal.textarea!;
  field.focus();
  field.value = "git sta";
  field.setSelectionRange(4, 7);
  await vi.advanceTimersByTimeAsync(CURSOR_REST_AFTER_MS);
  expect([field.readOnly, field.value, field.selectionStart, field.selectionEnd]).toEqual([true, "git sta", 4, 7]);
  press("keydown", terminal);
  expect([field.readOnly, field.value, field.selectionStart, field.selectionEnd]).toEqual([false, "git sta", 4, 7]);
});
